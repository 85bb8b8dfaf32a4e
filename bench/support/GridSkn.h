#pragma once
// The SKN text of a grid of n x n quads (two faces each, 2 n^2 faces) over the viewer's view,
// at depth z, its faces clockwise on the viewer's screen so that its culling keeps them.

#include <sstream>
#include <string>

inline std::string GridSkn(int n, float z = 0.0f) {
    std::ostringstream skn;
    skn << "kelo bench\n1\nfaces " << 2 * n * n << "\n";
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x;
            skn << a << ' ' << a + n + 1 << ' ' << a + 1 << '\n'
                << a + 1 << ' ' << a + n + 1 << ' ' << a + n + 2 << '\n';
        }
    }
    const int vertices = (n + 1) * (n + 1);
    skn << "a b c d e f\n" << vertices << '\n';
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            skn << static_cast<float>(x) / n << ' ' << static_cast<float>(y) / n << '\n';
        }
    }
    skn << "positions\n" << vertices << '\n';
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            skn << (static_cast<float>(y) / n - 0.5f) << ' ' << (static_cast<float>(x) / n - 0.5f)
                << ' ' << z << " 0 0 1\n";
        }
    }
    return skn.str();
}

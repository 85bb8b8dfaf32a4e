/*
 * Gives device choice, context creation and the rest of the rendering layer one 32-bit integer to
 * report outcomes with. The sign alone decides success, which is what Failed and Succeeded test;
 * the exact value only tells why. Enumeration codes start at 0x81000002 and framework codes at
 * 0x82000000, so neither group overlaps the other or the general codes.
 */
#pragma once
// Result codes of the rendering layer: 0 for success, negative for failure, with the
// values the Windows platform gives them so that reports and traces stay comparable.

#include <cstdint>

namespace kelo {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
// Positive, so Succeeded accepts it; only a comparison with S_OK tells the two apart.
inline constexpr HRESULT S_FALSE = 1;
// The literal is too large for int32_t, so the cast wraps it: 0x8007000E becomes -2147024882, and
// the set top bit is what makes it a failure.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);

// Device enumeration and choice.
inline constexpr HRESULT ENUMERR_ENUMERATIONFAILED = static_cast<HRESULT>(0x81000002u);
inline constexpr HRESULT ENUMERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x81000003u);
inline constexpr HRESULT ENUMERR_NOSUITABLEDEVICE = static_cast<HRESULT>(0x81000004u);

// The rendering framework.
inline constexpr HRESULT FWERR_INITIALIZATIONFAILED = static_cast<HRESULT>(0x82000000u);
// CreateSoftwareContext gives this when no EGL display could be found or initialised.
inline constexpr HRESULT FWERR_NODIRECTDRAW = static_cast<HRESULT>(0x82000001u);
inline constexpr HRESULT FWERR_COULDNTSETCOOPLEVEL = static_cast<HRESULT>(0x82000002u);
inline constexpr HRESULT FWERR_NODIRECT3D = static_cast<HRESULT>(0x82000003u);
// Both context makers set this before their first attempt, so an early return leaves it in place.
inline constexpr HRESULT FWERR_NO3DDEVICE = static_cast<HRESULT>(0x82000004u);
inline constexpr HRESULT FWERR_NOZBUFFER = static_cast<HRESULT>(0x82000005u);
inline constexpr HRESULT FWERR_INVALIDZBUFFERDEPTH = static_cast<HRESULT>(0x82000006u);
inline constexpr HRESULT FWERR_NOVIEWPORT = static_cast<HRESULT>(0x82000007u);
inline constexpr HRESULT FWERR_NOPRIMARY = static_cast<HRESULT>(0x82000008u);
inline constexpr HRESULT FWERR_NOCLIPPER = static_cast<HRESULT>(0x82000009u);
inline constexpr HRESULT FWERR_BADDISPLAYMODE = static_cast<HRESULT>(0x8200000Au);
inline constexpr HRESULT FWERR_NOBACKBUFFER = static_cast<HRESULT>(0x8200000Bu);
inline constexpr HRESULT FWERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000Cu);
inline constexpr HRESULT FWERR_NORENDERTARGET = static_cast<HRESULT>(0x8200000Du);
inline constexpr HRESULT FWERR_INVALIDMODE = static_cast<HRESULT>(0x8200000Eu);
inline constexpr HRESULT FWERR_NOTINITIALIZED = static_cast<HRESULT>(0x8200000Fu);

[[nodiscard]] constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}
[[nodiscard]] constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}

}  // namespace kelo

#pragma once
// Files that are not regular files, made for real in a test's directory: a FIFO that a writer
// holds open (a reader of it waits for ever), a listening Unix socket.

#include <string>

// A FIFO at `path` with this object as its writer for as long as it lives, with some bytes
// written already and more to come as far as a reader can tell. Throws when it cannot be made.
class HeldFifo {
public:
    explicit HeldFifo(std::string path);
    ~HeldFifo();
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }
    // Closes the writer's end: a reader blocked on the FIFO sees its end and returns.
    void Close();

private:
    std::string m_path;
    int m_fd = -1;
};

// A Unix socket bound and listening at `path` while it lives. Throws when it cannot be made.
class BoundSocket {
public:
    explicit BoundSocket(std::string path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

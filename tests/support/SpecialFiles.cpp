/*
 * Makes a FIFO and a listening Unix socket at given paths, each held open by an object that closes
 * its descriptor when destroyed. A constructor either finishes the whole setup or throws.
 */
#include "SpecialFiles.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

HeldFifo::HeldFifo(std::string path) : m_path(std::move(path)) {
    if (mkfifo(m_path.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the FIFO " + m_path);
    }
    // Read and write: the open does not wait for a reader, and the FIFO always has a writer.
    m_fd = open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw std::runtime_error("cannot open the FIFO " + m_path);
    }
    // The size less one leaves out the terminating null, so 13 bytes are sent. A reader gets them
    // and then no end of file while this descriptor stays open.
    const char head[] = "[Vertices]\n3\n";
    if (write(m_fd, head, sizeof head - 1) != static_cast<ssize_t>(sizeof head - 1)) {
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here.
        Close();
        throw std::runtime_error("cannot write to the FIFO " + m_path);
    }
}

HeldFifo::~HeldFifo() {
    Close();
}

void HeldFifo::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        // Marks the descriptor as closed, so the destructor does nothing after an earlier Close.
        m_fd = -1;
    }
}

BoundSocket::BoundSocket(std::string path) : m_path(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because the terminating null copied below needs a byte.
    if (m_path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long: " + m_path);
    }
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_fd, 1) != 0) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        throw std::runtime_error("cannot bind a socket at " + m_path);
    }
}

BoundSocket::~BoundSocket() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// POSIX UDP for the race protocol.
#include "net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Holds the one shared error text that error_set writes and net_error_text returns; each failure
// overwrites the last, and it reads as "" until the first one because namespace-scope storage
// starts zeroed.
struct SocketState {
    char error[32];                // last failure as text
};
SocketState g_socket;

struct ErrorName {
    int code;
    const char *name;
};
// Names for the errno values the socket calls can report, searched in order; a code not listed
// here is written as its number instead.
const ErrorName ERROR_NAMES[] = {
    {EACCES, "EACCES"}, {EADDRINUSE, "EADDRINUSE"}, {EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {EAFNOSUPPORT, "EAFNOSUPPORT"}, {EAGAIN, "EAGAIN"}, {EBADF, "EBADF"},
    {ECONNREFUSED, "ECONNREFUSED"}, {ECONNRESET, "ECONNRESET"}, {EDESTADDRREQ, "EDESTADDRREQ"},
    {EFAULT, "EFAULT"}, {EHOSTUNREACH, "EHOSTUNREACH"}, {EINTR, "EINTR"}, {EINVAL, "EINVAL"},
    {EMFILE, "EMFILE"}, {EMSGSIZE, "EMSGSIZE"}, {ENETDOWN, "ENETDOWN"},
    {ENETUNREACH, "ENETUNREACH"}, {ENFILE, "ENFILE"}, {ENOBUFS, "ENOBUFS"},
    {ENOMEM, "ENOMEM"}, {ENOTSOCK, "ENOTSOCK"}, {EPERM, "EPERM"},
    {EPROTONOSUPPORT, "EPROTONOSUPPORT"},
};

// Linear search of the table; an unlisted code such as 9999 gives the text "9999", and snprintf
// cuts any text to 31 characters plus the terminator.
void error_set(int code) {
    for (const ErrorName &e : ERROR_NAMES) {
        if (e.code == code) {
            snprintf(g_socket.error, sizeof g_socket.error, "%s", e.name);
            return;
        }
    }
    snprintf(g_socket.error, sizeof g_socket.error, "%d", code);
}

}  // namespace

const char *net_error_text() { return g_socket.error; }

// Traces: "[::1]:80" gives host "::1" and port 80, "box:7" gives "box" and 7, "fe80::1" (two
// colons) is all host with default_port, and "box:" fails because its port text is empty.
int net_split_address(const char *text, int default_port, char *host, int host_room, int *port) {
    size_t n = strlen(text);
    const char *host_begin = text;
    size_t host_length = n;
    const char *port_text = nullptr;
    if (text[0] == '[') {
        const char *close = strchr(text, ']');
        if (!close)
            return 0;
        host_begin = text + 1;
        host_length = size_t(close - host_begin);
        // After the closing bracket only ":port" or the end of the text is accepted, so "[::1]x"
        // fails.
        if (close[1] == ':')
            port_text = close + 2;
        else if (close[1])
            return 0;
    } else {
        const char *colon = strchr(text, ':');
        // One colon splits off a port; more make the whole text an IPv6 literal.
        if (colon && !strchr(colon + 1, ':')) {
            host_length = size_t(colon - text);
            port_text = colon + 1;
        }
    }
    *port = default_port;
    if (port_text) {
        char *end = nullptr;
        long p = strtol(port_text, &end, 10);
        // end must reach the terminator, so "12a" fails; "-1" and "70000" fail the range check.
        if (!*port_text || *end || p < 0 || p > 65535)
            return 0;
        *port = int(p);
    }
    // host_room counts the terminator, so a 255-character host needs room 256.
    if (host_length + 1 > size_t(host_room))
        return 0;
    memcpy(host, host_begin, host_length);
    host[host_length] = 0;
    return 1;
}

// out is cleared first, so on failure its length is 0, which net_address_equal treats as no
// address.
int net_resolve(const char *text, int default_port, NetAddress *out) {
    *out = NetAddress{};
    char host[256];
    int port;
    if (!text || !net_split_address(text, default_port, host, sizeof host, &port)) {
        error_set(EINVAL);
        return 0;
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    // An empty host such as ":19800" passes null, and without AI_PASSIVE getaddrinfo then gives
    // the loopback address.
    int rc = getaddrinfo(host[0] ? host : nullptr, service, &hints, &list);
    if (rc != 0 || !list) {
        // getaddrinfo reports through its return code, not errno, so the code is kept as "EAI" and
        // its number.
        snprintf(g_socket.error, sizeof g_socket.error, "EAI %d", rc);
        return 0;
    }
    // Only the first result of the list is used; its ai_addrlen fits sockaddr_storage.
    memcpy(&out->addr, list->ai_addr, list->ai_addrlen);
    out->length = socklen_t(list->ai_addrlen);
    freeaddrinfo(list);
    return 1;
}

// An empty a never matches, not even another empty address; an IPv4 sender and the same host as an
// IPv4-mapped IPv6 address differ, since their families differ.
int net_address_equal(const NetAddress *a, const NetAddress *b) {
    if (a->length == 0 || a->addr.ss_family != b->addr.ss_family)
        return 0;
    if (a->addr.ss_family == AF_INET) {
        const sockaddr_in *x = reinterpret_cast<const sockaddr_in *>(&a->addr);
        const sockaddr_in *y = reinterpret_cast<const sockaddr_in *>(&b->addr);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    if (a->addr.ss_family == AF_INET6) {
        const sockaddr_in6 *x = reinterpret_cast<const sockaddr_in6 *>(&a->addr);
        const sockaddr_in6 *y = reinterpret_cast<const sockaddr_in6 *>(&b->addr);
        return x->sin6_port == y->sin6_port &&
               memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
    }
    return 0;
}

void net_address_text(const NetAddress *a, char *out, int room) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (a->addr.ss_family == AF_INET) {
        const sockaddr_in *x = reinterpret_cast<const sockaddr_in *>(&a->addr);
        inet_ntop(AF_INET, &x->sin_addr, host, sizeof host);
        port = ntohs(x->sin_port);
        snprintf(out, size_t(room), "%s:%d", host, port);
    } else if (a->addr.ss_family == AF_INET6) {
        const sockaddr_in6 *x = reinterpret_cast<const sockaddr_in6 *>(&a->addr);
        inet_ntop(AF_INET6, &x->sin6_addr, host, sizeof host);
        port = ntohs(x->sin6_port);
        snprintf(out, size_t(room), "[%s]:%d", host, port);
    } else {
        snprintf(out, size_t(room), "?");
    }
}

// Any family but IPv6, including an empty address, opens an IPv4 socket; without bind_to the
// socket stays unbound.
int net_socket_open(const NetAddress *family_of, int bind_to) {
    int family = family_of->addr.ss_family == AF_INET6 ? AF_INET6 : AF_INET;
    int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_set(errno);
        return -1;
    }
    if (bind_to) {
        if (family == AF_INET6) {
            int off = 0;   // a wildcard IPv6 address takes IPv4 senders too
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        }
        // On a failed bind the descriptor is closed before returning -1, so the caller has nothing
        // to close.
        if (bind(fd, reinterpret_cast<const sockaddr *>(&family_of->addr), family_of->length) != 0) {
            error_set(errno);
            close(fd);
            return -1;
        }
    }
    return fd;
}

// After binding to port 0 this reads back the port the kernel picked.
int net_socket_port(int fd) {
    sockaddr_storage a;
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
        return 0;
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port);
    return 0;
}

int net_send(int fd, const void *bytes, int length, const NetAddress *to) {
    // MSG_NOSIGNAL makes a failed send return an error instead of raising SIGPIPE.
    ssize_t n = sendto(fd, bytes, size_t(length), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr *>(&to->addr), to->length);
    if (n < 0) {
        error_set(errno);
        return 0;
    }
    return 1;
}

int net_receive(int fd, uint8_t *buffer, int size, NetAddress *from) {
    for (;;) {
        // Reset on each pass because recvfrom overwrites it with the sender's real length.
        from->length = sizeof from->addr;
        // With MSG_TRUNC, Linux returns the datagram's full length even when the buffer is
        // shorter: a 1500-byte datagram into 1024 bytes returns 1024, and the rest is dropped.
        ssize_t n = recvfrom(fd, buffer, size_t(size), MSG_TRUNC,
                             reinterpret_cast<sockaddr *>(&from->addr), &from->length);
        if (n >= 0)
            return n > size ? size : int(n);
        if (errno == EINTR)
            continue;
        // A refused earlier send (ICMP) shows up here; it is no datagram.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error_set(errno);
        // -1 covers both an empty queue and a real error; only the latter changes the error text.
        return -1;
    }
}

// A negative timeout becomes 0, an immediate check, rather than poll's endless wait; a timeout or
// a poll error both give 0.
int net_wait(int fd, int timeout_ms) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms) > 0;
}

// A negative descriptor, such as -1 from a failed open, is ignored.
void net_socket_close(int fd) {
    if (fd >= 0)
        close(fd);
}

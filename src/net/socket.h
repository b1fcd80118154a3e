// UDP sockets: one non-blocking datagram socket, IPv4 or IPv6, addresses from text
// ("host", "host:port", "[v6]:port", a bare IPv6 literal) and the last failure as text.
#pragma once

#include <cstdint>
#include <sys/socket.h>

struct NetAddress {
    sockaddr_storage addr;
    socklen_t length;              // 0: no address
};

// Splits text into host and port: "[host]:port", "host:port" (one colon), or the whole text
// as the host (a bare IPv6 literal has several colons). port is default_port when none is
// given. Returns 0 when the port is not a number in 0 .. 65535 or the host is too long.
int net_split_address(const char *text, int default_port, char *host, int host_room, int *port);
// Looks the host of text up (getaddrinfo) and fills out. 0 with the error text set on failure.
int net_resolve(const char *text, int default_port, NetAddress *out);
// 1 when both name the same host and port.
int net_address_equal(const NetAddress *a, const NetAddress *b);
// "host:port" or "[v6]:port" into out (room bytes).
void net_address_text(const NetAddress *a, char *out, int room);
// A non-blocking UDP socket of the address's family, bound to it when bind_to is set
// (port 0: any). Returns the descriptor or -1 with the error text set.
int net_socket_open(const NetAddress *family_of, int bind_to);
// The port a bound socket got, 0 when unknown.
int net_socket_port(int fd);
// One datagram; 0 on failure with the error text set.
int net_send(int fd, const void *bytes, int length, const NetAddress *to);
// One waiting datagram into buffer (cut to size) and its sender; -1 when none is waiting.
int net_receive(int fd, uint8_t *buffer, int size, NetAddress *from);
// Waits up to timeout_ms for the socket to become readable; 1 when it is.
int net_wait(int fd, int timeout_ms);
void net_socket_close(int fd);
// The errno name of the last failure ("ECONNREFUSED"), or its number; "" when none.
const char *net_error_text();

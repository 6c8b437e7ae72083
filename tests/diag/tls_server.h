// A local certificate authority made with the openssl tool, and a small HTTPS
// server on 127.0.0.1 that answers every request with one fixed reply.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "diag/support.h"

namespace tarvo::testing {

// ca.pem, and server.pem/server.key for the name 127.0.0.1 signed by it.
struct LocalCa {
  // dir is the first member, so it exists before the constructor writes into it and is destroyed
  // last, removing every generated file.
  TempDir dir;
  std::filesystem::path ca, cert, key;

  // Lets a test skip when the openssl program cannot be found.
  static bool available() { return platform::net::find_program("openssl", platform::net::program_dirs()).has_value(); }

  LocalCa() {
    ca = dir.path / "ca.pem";
    cert = dir.path / "server.pem";
    key = dir.path / "server.key";
    write_file(dir.path / "ext.cnf",
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const std::string d = dir.path.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    int code = 0;
    // Three openssl steps are chained with &&: a self-signed CA, then a server key and CSR, then
    // the CA signing that CSR with the extensions. The first failure stops the chain and leaves a
    // nonzero code. -nodes leaves the keys unencrypted so the server can load them.
    shell("cd " + d + " && openssl req -x509" + ec +
              " -keyout ca.key -out ca.pem -days 2 -subj /CN=Tarvo-Test-CA 2>&1 && "
              "openssl req" +
              ec +
              " -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>&1 && "
              "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
              "-extfile ext.cnf -out server.pem 2>&1",
          &code);
    if (code != 0) throw std::runtime_error("openssl could not make the test certificates");
  }
};

class TlsServer {
 public:
  // Loads the signed certificate and key, then binds loopback with a zeroed port so the kernel
  // picks a free one, which getsockname reads back.
  TlsServer(const LocalCa& ca, std::string reply) : reply_(std::move(reply)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, ca.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, ca.key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("TLS server: certificate");
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("TLS server: cannot listen");
    port_ = ntohs(addr.sin_port);
    // The serving thread starts last, after port_ and ctx_ are ready.
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the socket down makes the blocked accept4 fail, so serve returns and join can finish;
  // the socket is closed only after that.
  ~TlsServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }

  // A full HTTP/1.1 answer with this status and plain-text body.
  static std::string http(int status, const std::string& body) {
    // The reason phrase is just "X". Content-Length counts the body's bytes, and Connection: close
    // tells the client the exchange ends with this reply.
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + "/cdn-cgi/trace";
  }
  int requests() const { return requests_; }

 private:
  // Serves one connection at a time until accept fails. A failed handshake skips straight to
  // freeing and closing.
  void serve() {
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, client);
      if (SSL_accept(ssl) == 1) {
        std::string request;
        char buf[2048];
        // Reads until the blank line that ends the headers, or until the peer stops; any request
        // body is ignored.
        while (request.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<std::size_t>(n));
        }
        // Only requests that got through the handshake are counted, so a client that rejects the
        // certificate adds nothing.
        ++requests_;
        // The same reply is sent whatever was asked.
        SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(client);
    }
  }

  std::string reply_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the serve thread increments it while the test thread reads it.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace tarvo::testing

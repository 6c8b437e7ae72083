// minisign key pairs and signatures made with libsodium, in minisign's own
// file formats, so that tests can also forge the broken variants.
#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace tarvo::testing {

// Encodes with the standard padded alphabet. sodium_base64_encoded_len counts room for a
// terminating NUL, so the buffer is one byte longer than the text. For example, 42 bytes take 56
// characters plus that NUL.
inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

struct SignatureParts {
  std::string algorithm = "ED";  // "Ed": over the data; "ED": over its BLAKE2b-512
  std::string trusted_comment = "timestamp:1700000000\tfile:tarvo";
};

class KeyPair {
 public:
  // Each KeyPair gets a fresh Ed25519 key pair and a random 8-byte key id. A failed sodium_init
  // aborts rather than signing with an uninitialised library.
  KeyPair() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(id_.data(), id_.size());
  }

  // The .pub file's text.
  std::string public_file() const {
    // The key line is base64 of "Ed", the 8-byte id and the 32-byte public key: 42 bytes, which is
    // 56 characters.
    return "untrusted comment: minisign public key\n" + base64("Ed" + bytes(id_) + bytes(pk_)) + "\n";
  }

  // The .minisig file's text for `data`.
  std::string sign(std::string_view data, const SignatureParts& parts = {}) const {
    std::string message(data);
    // Only "ED" signs the 64-byte BLAKE2b hash. Any other tag, including unknown ones such as
    // "EX", signs the raw data but still writes that tag into the signature line.
    if (parts.algorithm == "ED") {
      unsigned char hash[crypto_generichash_BYTES_MAX];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
      message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    std::string sig = detached(message);
    // The global signature covers the 64-byte signature followed by the trusted comment, so
    // changing either one makes it fail.
    std::string global = detached(sig + parts.trusted_comment);
    // The first base64 line holds 2 + 8 + 64 = 74 bytes, which is 100 characters.
    return "untrusted comment: signature from minisign secret key\n" + base64(parts.algorithm + bytes(id_) + sig) +
           "\ntrusted comment: " + parts.trusted_comment + "\n" + base64(global) + "\n";
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  // Returns only the 64-byte Ed25519 signature of the message under sk_, without the message.
  std::string detached(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk_.data());
    return bytes(sig);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk_{};
  std::array<unsigned char, 8> id_{};
};

}  // namespace tarvo::testing

/*
 * Exercises the updater against a local HTTP server. check fetches a manifest from the first
 * endpoint that answers and reports a newer version. download fetches the package, following only
 * allowed addresses. verify_minisign checks minisign signatures, and install replaces the program
 * file. The fixture builds a temp folder holding an old program file, a server, a fresh key pair
 * and Settings that point at all three. Tests either call the steps one by one or run them all
 * through update_once. Refused cases then check that the old file is unchanged and no tarvo.part
 * is left.
 */
#include "lib/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "context_values.h"
#include "platform/paths.h"
#include "updater/http_server.h"
#include "updater/signing.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using ::testing::HasSubstr;
using testing::HttpServer;
using testing::KeyPair;
using testing::SignatureParts;

// Both texts start with the ELF magic bytes, so install treats them as programs. Their different
// tails let read(target) tell which one is installed.
const std::string kPackage = std::string(
                                 "\x7f"
                                 "ELF") +
                             std::string(3000, 'n') + "new build";
const std::string kOld = std::string(
                             "\x7f"
                             "ELF") +
                         "old build";
// This is the path the endpoint template from SetUp expands to for linux, x86_64 and 1.11.2.
// serve_manifest answers on it.
const std::string kEndpointPath = "/api/v1/desktop/update/linux/x86_64/1.11.2";

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so results
  // compare directly with 0755.
  return st.st_mode & 07777;
}

// mkdtemp replaces the six X's with a unique name. The destructor removes the whole tree, so each
// test starts in an empty folder.
struct TempDir {
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "tarvo-updater-XXXXXX").string();
    path = ::mkdtemp(templ.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Changes one base64 character of line `index` (0-based) of a .minisig text,
// far enough in to hit the signature bytes rather than the key id, keeping
// the line valid base64.
std::string corrupt_line(const std::string& minisig, int index) {
  std::string out = minisig;
  std::size_t at = 0;
  // Each step moves past the next newline. Index 1 lands on the signature line and index 3 on the
  // global signature line.
  for (int i = 0; i < index; ++i) at = out.find('\n', at) + 1;
  out[at + 40] = out[at + 40] == 'A' ? 'B' : 'A';
  return out;
}

// Builds an Update by hand so download can be called without check.
updater::Update update_at(std::string url, std::string signature) {
  updater::Update u;
  u.version = "1.12.0";
  u.current_version = "1.11.2";
  u.url = std::move(url);
  u.signature = std::move(signature);
  return u;
}

// Members are built in declaration order, so dir and server exist before SetUp uses dir.path and
// server.base().
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = dir.path / "tarvo";
    write(target, kOld);
    // Leaves the old file at mode 0600. The later 0755 check therefore shows that install sets the
    // mode itself.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    settings.endpoints = {server.base() + "/api/v1/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
    // The key is given as base64 of the whole .pub file text, one of the three forms
    // verify_minisign accepts.
    settings.pubkey = base64(key.public_file());
    settings.current_version = "1.11.2";
    settings.target = "linux";
    settings.arch = "x86_64";
    settings.install_path = target;
    settings.timeout = std::chrono::seconds(20);
  }

  json manifest(std::optional<std::string> signature, std::string version = "1.12.0") {
    json m{{"version", version},
           {"notes", "Faster check-in"},
           {"pub_date", "2025-01-02T03:04:05Z"},
           {"url", server.base() + "/pkg"}};
    // std::nullopt leaves out the signature key entirely, while "" sends an empty one. Both are
    // refused as "the update is not signed".
    if (signature) m["signature"] = *signature;
    return m;
  }

  void serve_manifest(const json& m) {
    server.route(kEndpointPath, {200, m.dump(), {{"Content-Type", "application/json"}}});
  }

  // check, download, install: what the shell's updater plug-in runs.
  Result<bool> update_once() {
    TRY(found, updater::check(settings));
    if (!found) return false;
    TRY(bytes, updater::download(settings, *found));
    TRY_VOID(updater::install(settings, bytes));
    return true;
  }

  void expect_target_untouched() {
    EXPECT_EQ(read(target), kOld);
    // A refused update must leave the old bytes in place and no tarvo.part beside the target.
    EXPECT_FALSE(fs::exists(dir.path / "tarvo.part"));
  }

  TempDir dir;
  fs::path target;
  HttpServer server;
  KeyPair key;
  updater::Settings settings;
};

TEST_F(UpdaterTest, SignedPackageIsDownloadedVerifiedAndInstalled) {
  serve_manifest(manifest(base64(key.sign(kPackage))));
  server.route("/pkg", {200, kPackage, {}});

  auto found = updater::check(settings);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  const auto& update = **found;
  EXPECT_EQ(update.version, "1.12.0");
  EXPECT_EQ(update.current_version, "1.11.2");
  EXPECT_EQ(update.notes, "Faster check-in");
  EXPECT_EQ(update.date, "2025-01-02T03:04:05Z");
  // check makes exactly one request, to the expanded endpoint.
  EXPECT_EQ(server.requested(), std::vector<std::string>{kEndpointPath});

  auto bytes = updater::download(settings, update);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, kPackage);

  // With umask 077 a newly created file would get at most 0700, so an expected 0755 means install
  // sets the mode explicitly.
  mode_t umask_before = ::umask(077);  // a strict umask must not strip the executable bits
  auto installed = updater::install(settings, *bytes);
  ::umask(umask_before);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read(target), kPackage);
  EXPECT_EQ(mode_of(target), 0755u);
  // The folder must hold only the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "a .part file was left";
}

TEST_F(UpdaterTest, ManifestWithPlatformTableNamesThisPlatformsPackage) {
  // The table key is target-arch. The windows entry's signature "x" is never looked at, because
  // only linux-x86_64 is picked.
  json m{{"version", "1.12.0"},
         {"notes", "n"},
         {"pub_date", "2025-01-02T03:04:05Z"},
         {"platforms",
          {{"windows-x86_64", {{"url", server.base() + "/setup.exe"}, {"signature", "x"}}},
           {"linux-x86_64", {{"url", server.base() + "/pkg"}, {"signature", base64(key.sign(kPackage))}}}}}};
  serve_manifest(m);
  server.route("/pkg", {200, kPackage, {}});

  auto done = update_once();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(*done);
  EXPECT_EQ(read(target), kPackage);
}

TEST_F(UpdaterTest, CheckOutcomes) {
  auto signature = base64(key.sign(kPackage));
  // Every version variant is served with a valid signature, so each case tests only the version
  // comparison.
  auto with_version = [&](const std::string& v) { return HttpServer::Reply{200, manifest(signature, v).dump(), {}}; };
  json windows_only{{"version", "1.12.0"},
                    {"platforms", {{"windows-x86_64", {{"url", "https://x/setup.exe"}, {"signature", signature}}}}}};
  struct Case {
    const char* name;
    HttpServer::Reply reply;
    std::optional<std::string> update;  // the version found
    std::string error;                  // a part of the error text
    std::string current = "1.11.2";     // the running version
  };
  // "v1.11.10" is newer than 1.11.2 because 10 > 2 as numbers, even though "1" sorts before "2" as
  // text, and the leading v is dropped from the result. alpha.10 after alpha.9 follows the same
  // numeric rule.
  const Case cases[] = {
      {"no content", {204, "", {}}, std::nullopt, ""},
      {"same version", with_version("1.11.2"), std::nullopt, ""},
      {"older version", with_version("1.10.9"), std::nullopt, ""},
      {"pre-release of the running version", with_version("1.11.2-beta.3"), std::nullopt, ""},
      {"numeric, not textual, order", with_version("v1.11.10"), "1.11.10", ""},
      {"newer pre-release", with_version("2.0.0-rc.1"), "2.0.0-rc.1", ""},
      {"release after its pre-release", with_version("1.11.2"), "1.11.2", "", "1.11.2-rc.1"},
      {"later pre-release, numerically", with_version("1.11.2-alpha.10"), "1.11.2-alpha.10", "", "1.11.2-alpha.9"},
      {"server error", {500, "oops", {}}, std::nullopt, "500"},
      {"not found", {404, "", {}}, std::nullopt, "404"},
      {"not JSON", {200, "<html>", {}}, std::nullopt, "invalid manifest"},
      {"not a semantic version", with_version("latest"), std::nullopt, "\"latest\" is not a semantic version"},
      {"no package for this platform", {200, windows_only.dump(), {}}, std::nullopt, "no package for linux-x86_64"},
      {"no signature", {200, manifest(std::nullopt).dump(), {}}, std::nullopt, "the update is not signed"},
      {"empty signature", {200, manifest("").dump(), {}}, std::nullopt, "the update is not signed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.current_version = c.current;
    // The endpoint contains {{current_version}}, so each case's route follows its own running
    // version.
    server.route("/api/v1/desktop/update/linux/x86_64/" + c.current, c.reply);
    auto found = updater::check(settings);
    if (!c.error.empty()) {
      ASSERT_FALSE(found.ok());
      EXPECT_THAT(found.error(), HasSubstr(c.error));
    } else {
      ASSERT_TRUE(found.ok()) << found.error();
      ASSERT_EQ(found->has_value(), c.update.has_value());
      if (c.update) {
        EXPECT_EQ((*found)->version, *c.update);
      }
    }
  }
}

TEST_F(UpdaterTest, FirstEndpointThatAnswersDecides) {
  // Binding to port 0 makes the system pick a free port. Closing the socket then leaves an address
  // that refuses connections.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(probe);  // nothing listens on this port now
  std::string dead = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/update";

  // The dead endpoint is skipped. The 204 from /a means no update, and that answer decides the
  // result, so /b is never asked.
  settings.endpoints = {dead, server.base() + "/a/{{current_version}}", server.base() + "/b"};
  server.route("/a/1.11.2", {204, "", {}});
  server.route("/b", {200, manifest(base64(key.sign(kPackage))).dump(), {}});

  auto found = updater::check(settings);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_FALSE(found->has_value());
  EXPECT_EQ(server.requested(), std::vector<std::string>{"/a/1.11.2"});
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheTargetUntouched) {
  std::string good = key.sign(kPackage);
  std::string tampered = kPackage;
  // Flips the lowest bit of the last byte, changing the package but not its length.
  tampered.back() ^= 1;
  std::string comment_changed = good;
  // The replacement has the same 10 characters, so the signature lines still parse and only the
  // global signature fails.
  comment_changed.replace(comment_changed.find("file:tarvo"), 10, "file:other");
  struct Case {
    const char* name;
    std::string signature;  // as the manifest sends it
    std::string served;     // the package bytes the server sends
    std::string error;
  };
  const Case cases[] = {
      {"tampered package", base64(good), tampered, "the update's signature does not match its package"},
      {"signed with another key", base64(KeyPair().sign(kPackage)), kPackage, "the update is signed with another key"},
      {"corrupted signature", base64(corrupt_line(good, 1)), kPackage,
       "the update's signature does not match its package"},
      {"corrupted global signature", base64(corrupt_line(good, 3)), kPackage,
       "the update's trusted comment does not match its signature"},
      {"altered trusted comment", base64(comment_changed), kPackage,
       "the update's trusted comment does not match its signature"},
      {"garbage signature", "bm90IGEgc2lnbmF0dXJl", kPackage, "the update's signature is malformed"},
      {"unsigned", "", kPackage, "the update is not signed"},
  };
  server.route("/pkg", {200, "", {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The manifest and package routes are replaced for every case, so each case sees only its own
    // signature and bytes.
    serve_manifest(manifest(c.signature));
    server.route("/pkg", {200, c.served, {}});
    auto done = update_once();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), c.error);
    expect_target_untouched();
  }
}

TEST_F(UpdaterTest, DownloadRefusesAnUnsignedUpdateWithoutFetching) {
  server.route("/pkg", {200, kPackage, {}});
  auto update = update_at(server.base() + "/pkg", "");
  auto bytes = updater::download(settings, update);
  ASSERT_FALSE(bytes.ok());
  // The empty signature is refused before any request, as the empty request log confirms.
  EXPECT_EQ(bytes.error(), "the update is not signed");
  EXPECT_TRUE(server.requested().empty());
}

TEST_F(UpdaterTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
  auto signature = base64(key.sign(kPackage));
  server.route("/pkg", {200, kPackage, {}});
  server.route("/moved", {302, "", {{"Location", "/pkg"}}});
  server.route("/away", {302, "", {{"Location", "http://192.0.2.1/pkg"}}});
  struct Case {
    const char* name;
    std::string url;
    std::string error;  // empty: the package arrives
  };
  const Case cases[] = {
      {"redirect on this machine", server.base() + "/moved", ""},
      {"redirect to plain http elsewhere", server.base() + "/away", "\"http://192.0.2.1/pkg\" is not https"},
      {"plain http elsewhere", "http://updates.example.com/pkg", "is not https"},
      {"another scheme", "ftp://127.0.0.1/pkg", "is neither https nor http"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto update = update_at(c.url, signature);
    auto bytes = updater::download(settings, update);
    if (c.error.empty()) {
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      EXPECT_EQ(*bytes, kPackage);
    } else {
      ASSERT_FALSE(bytes.ok());
      EXPECT_THAT(bytes.error(), HasSubstr(c.error));
    }
  }
}

TEST_F(UpdaterTest, OversizedManifestIsRefused) {
  // 2 << 20 is 2,097,152 spaces, twice the 1 MiB limit.
  server.route(kEndpointPath, {200, std::string(2 << 20, ' '), {}});
  auto found = updater::check(settings);
  ASSERT_FALSE(found.ok());
  EXPECT_THAT(found.error(), HasSubstr("larger than 1 MiB"));
}

TEST_F(UpdaterTest, InstallRefusesWhatIsNotAProgram) {
  // Text without the ELF magic must be refused before the target is touched.
  auto installed = updater::install(settings, "<html>setup</html>");
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error(), HasSubstr("not a program for this system"));
  expect_target_untouched();
}

TEST_F(UpdaterTest, InstallIntoAMissingFolderFailsCleanly) {
  settings.install_path = dir.path / "missing" / "tarvo";
  auto installed = updater::install(settings, kPackage);
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error(), HasSubstr("the update cannot be installed"));
  // Install must not create the missing folder.
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST(VerifyMinisign, AcceptsBothAlgorithmsInEveryEncoding) {
  KeyPair key;
  const std::string data = "package bytes";
  std::string pub = key.public_file();
  // The key line is the .pub file's second line without its trailing newline.
  std::string key_line = pub.substr(pub.find('\n') + 1);
  key_line.pop_back();
  // 2 algorithms × 3 key forms × 4 signature forms give 24 verifications.
  for (std::string algorithm : {"Ed", "ED"}) {
    std::string sig = key.sign(data, SignatureParts{.algorithm = algorithm});
    std::string crlf;
    // Turns every \n into \r\n, so line parsing must accept CRLF.
    for (char c : sig) c == '\n' ? crlf += "\r\n" : crlf += c;
    for (const std::string& pubkey : {base64(pub), pub, key_line}) {
      for (const std::string& signature : {base64(sig), sig, crlf, base64(crlf)}) {
        SCOPED_TRACE(algorithm + " key " + pubkey.substr(0, 20) + " sig " + signature.substr(0, 20));
        auto ok = updater::verify_minisign(data, signature, pubkey);
        EXPECT_TRUE(ok.ok()) << ok.error();
      }
    }
  }
}

TEST(VerifyMinisign, RefusesWhatItCannotRead) {
  KeyPair key;
  const std::string data = "package bytes";
  std::string sig = key.sign(data);
  std::string unknown_algorithm = key.sign(data, SignatureParts{.algorithm = "EX"});
  std::string three_lines = sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1);
  struct Case {
    const char* name;
    std::string signature, pubkey, error;
  };
  const Case cases[] = {
      {"unknown algorithm", unknown_algorithm, key.public_file(), "the update's signature uses an unknown algorithm"},
      {"no global signature", three_lines, key.public_file(), "the update's signature is malformed"},
      {"whitespace only", " \n ", key.public_file(), "the update is not signed"},
      {"public key not minisign", sig, base64("hello"), "the update public key is invalid"},
      {"no public key", sig, "", "the update public key is invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = updater::verify_minisign(data, c.signature, c.pubkey);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(VerifyMinisign, AcceptsSignaturesMadeByMinisign) {
#ifndef TARVO_TEST_MINISIGN
  GTEST_SKIP() << "minisign is not installed";
#else
  TempDir dir;
  auto at = [&](const char* name) { return (dir.path / name).string(); };
  write(at("pkg"), kPackage);
  std::string quiet = " >/dev/null 2>&1";
  std::string tool = TARVO_TEST_MINISIGN;
  // Makes a key pair without a password, then signs in the default form (hashed.minisig) and in
  // the legacy -l form (legacy.minisig). Each command's exit status must be 0.
  ASSERT_EQ(std::system((tool + " -G -W -p " + at("k.pub") + " -s " + at("k.key") + quiet).c_str()), 0);
  ASSERT_EQ(std::system(
                (tool + " -S -s " + at("k.key") + " -m " + at("pkg") + " -x " + at("hashed.minisig") + quiet).c_str()),
            0);
  ASSERT_EQ(
      std::system(
          (tool + " -S -l -s " + at("k.key") + " -m " + at("pkg") + " -x " + at("legacy.minisig") + quiet).c_str()),
      0);
  std::string pubkey = base64(read(at("k.pub")));
  for (const char* file : {"hashed.minisig", "legacy.minisig"}) {
    SCOPED_TRACE(file);
    std::string signature = base64(read(at(file)));
    auto ok = updater::verify_minisign(kPackage, signature, pubkey);
    EXPECT_TRUE(ok.ok()) << ok.error();
    // Appending a single byte must break both signature forms.
    auto tampered = updater::verify_minisign(kPackage + "x", signature, pubkey);
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error(), "the update's signature does not match its package");
  }
#endif
}

TEST(VerifyMinisign, ReadsTheShippedPublicKey) {
  const std::string shipped = TARVO_CTX_UPDATE_PUBKEY;
  // Only the length is checked here. The call below shows the key parses, because the failure
  // reaches the key-id comparison.
  EXPECT_EQ(shipped.size(), 152u);
  // A readable key gets as far as comparing key ids.
  auto r = updater::verify_minisign("data", base64(KeyPair().sign("data")), shipped);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the update is signed with another key");
}

TEST(UpdaterSettings, DescribeThisMachineAndProgram) {
  // settings_for fills target, arch and install path from this machine and program, and copies the
  // other three arguments unchanged.
  auto s = updater::settings_for({"https://u/{{target}}"}, "KEY", "1.11.2");
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  EXPECT_EQ(s.target, "linux");
  EXPECT_EQ(s.arch, name.machine);
  EXPECT_EQ(s.install_path, *platform::current_exe());
  EXPECT_EQ(s.endpoints, std::vector<std::string>{"https://u/{{target}}"});
  EXPECT_EQ(s.pubkey, "KEY");
  EXPECT_EQ(s.current_version, "1.11.2");
  // Each known placeholder is replaced wherever it occurs, including twice for {{target}}. An
  // unknown one such as {{other}} is left as written.
  EXPECT_EQ(updater::endpoint_url("/{{target}}/{{arch}}/{{current_version}}?os={{target}}&x={{other}}", s),
            "/linux/" + std::string(name.machine) + "/1.11.2?os=linux&x={{other}}");
}

}  // namespace
}  // namespace tarvo

// The HTTP seam against servers on this machine that misbehave: a certificate nobody vouches
// for, a redirect to plain HTTP, answers cut short or larger than allowed, and no server at all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/http.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

// Serves a few fixed answers; with a certificate and key, over TLS.
constexpr const char* server_script = R"(
import http.server, os, socket, ssl, sys
port_file = sys.argv[1]
class Answers(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        port = self.server.server_port
        if self.path == "/small":
            self.reply(b"hello")
        elif self.path == "/large":
            self.reply(b"x" * 100000)
        elif self.path == "/large-unannounced":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"x" * 100000)
            self.close_connection = True
        elif self.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"only this")
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif self.path == "/to-small":
            self.redirect("http://127.0.0.1:%d/small" % port)
        elif self.path == "/loop":
            self.redirect("/loop")
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
    def reply(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_port))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
)";

// Keeps each server running until the test ends. `servers` is declared after `dir`, so the
// processes are stopped before the directory object is destroyed.
class Http : public testing::Test {
  protected:
    // The address of a server started with `arguments` after its port file.
    std::string start_server(const std::string& scheme, std::vector<std::string> arguments = {}) {
        // The scheme in the name keeps a plain and a TLS server of the same test from sharing a
        // port file.
        const auto port_file = dir / (scheme + "-port");
        // With -c, Python sets sys.argv[0] to "-c", so the port file becomes argv[1], and a
        // certificate and key become argv[2] and argv[3].
        arguments.insert(arguments.begin(), {"-c", server_script, port_file.string()});
        auto started = test::StartedProgram::start("/usr/bin/python3", arguments);
        // Google Test's ASSERT macros need a function returning void, so a failure is reported as
        // an empty address, which the callers assert against.
        if (!started) return {};
        servers.push_back(std::move(*started));
        // Waits up to 10 seconds. The script writes the port to a temporary name and renames it,
        // so a file that exists is complete, and by then the socket is already listening.
        for (int i = 0; i < 200 && !std::filesystem::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(port_file)) return {};
        return scheme + "://127.0.0.1:" + test::read_text(port_file);
    }

    static HttpLimits limits(std::uint64_t max_bytes) {
        return {.max_bytes = max_bytes, .timeout = std::chrono::seconds(20)};
    }

    test::TempDir dir;
    std::vector<test::StartedProgram> servers;
};

TEST_F(Http, AnswersWithinTheLimitArriveOthersFailAndLeaveNoFile) {
    const std::string base = start_server("http");
    ASSERT_FALSE(base.empty());
    // "hello" has exactly 5 bytes, which shows that an answer as large as the limit is still
    // allowed.
    const auto got = http_get(base + "/small", "application/json", limits(5));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, "hello");

    // The limits are chosen so that size is not the cause where another fault is tested. For
    // "/cut", 100000 is far above the announced 1000 bytes, of which only 9 arrive; "/to-small"
    // leads to 5 bytes under a limit of 1000.
    const struct {
        const char* path;
        std::uint64_t max_bytes;
    } failing[] = {
        {"/large", 1000},              // announced larger than allowed
        {"/large-unannounced", 1000},  // found larger while it arrives
        {"/cut", 100000},              // the connection ends before the announced length
        {"/absent", 1000},             // 404
        {"/to-small", 1000},           // a redirect to plain HTTP
        {"/loop", 1000},               // redirects without end
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(http_get(base + c.path, "", limits(c.max_bytes)));
        // Every case uses the same target, so it must be gone again before the next one starts.
        const auto to = dir / "download";
        EXPECT_FALSE(http_download(base + c.path, to, limits(c.max_bytes)));
        EXPECT_FALSE(std::filesystem::exists(to));
    }
}

TEST_F(Http, ADownloadNeverReplacesAFile) {
    const std::string base = start_server("http");
    ASSERT_FALSE(base.empty());
    const auto to = dir / "download";
    // The same address and limit would work for a new file, so the existing one is the only reason
    // to fail. Its content is read back because a failed download could still have emptied it.
    test::write_file(to, "already here");
    EXPECT_FALSE(http_download(base + "/small", to, limits(1000)));
    EXPECT_EQ(test::read_text(to), "already here");
}

TEST_F(Http, ACertificateNobodyVouchesForIsRefused) {
    const auto key = dir / "key.pem", certificate = dir / "certificate.pem";
    const auto made = test::run_program(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             key.string(), "-out", certificate.string()});
    if (made.exit_code != 0) GTEST_SKIP() << "openssl cannot make a certificate here";
    const std::string base = start_server("https", {certificate.string(), key.string()});
    ASSERT_FALSE(base.empty());
    const auto got = http_get(base + "/small", "", limits(1000));
    ASSERT_FALSE(got);
    // The message has to name the certificate, or a server that merely could not be reached would
    // pass this test as well.
    EXPECT_NE(got.error().find("certificate"), std::string::npos) << got.error();
}

TEST_F(Http, NoServerIsAFailure) {
    // The discard port: nothing listens on it here.
    const auto got = http_get("http://127.0.0.1:9/x", "", limits(1000));
    // A failed connection must come back as an error with a message, not as an empty answer.
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().empty());
}

}  // namespace
}  // namespace vantrell::platform

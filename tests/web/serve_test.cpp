// scripts/serve-web on the built page's folder, asked as browsers ask: the
// file's brotli or gzip copy for a browser that takes it, sent with
// Content-Encoding and decoding to the file itself; the file as it is for
// one that takes neither, and for a file that does not shrink.
#include "testkit/tempdir.h"
#include "testkit/webserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

struct Reply {
    std::string status;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// What a browser gets for a GET of `path` with the Accept-Encoding header
// (none when empty), over HTTP/1.0, which the server answers and closes.
Reply get(int port, const std::string& path, const std::string& acceptEncoding)
{
    Reply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            close(fd);
        return reply;
    }
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!acceptEncoding.empty())
        request += "Accept-Encoding: " + acceptEncoding + "\r\n";
    request += "\r\n";
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) {
        close(fd);
        return reply;
    }
    std::string whole;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;)
        whole.append(buffer, size_t(got));
    close(fd);
    const size_t headEnd = whole.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return reply;
    reply.body = whole.substr(headEnd + 4);
    size_t line = whole.find("\r\n");
    reply.status = whole.substr(0, line);
    while (line < headEnd) {
        const size_t next = whole.find("\r\n", line + 2);
        const std::string header = whole.substr(line + 2, next - line - 2);
        const size_t colon = header.find(':');
        if (colon != std::string::npos) {
            std::string name = header.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            reply.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        }
        line = next;
    }
    return reply;
}

// The bytes decoded by the system's own decoder of the coding.
std::string decoded(const std::string& coding, const std::string& bytes)
{
    const std::string folder = makeTempDir();
    const std::string file = folder + "/body";
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string command = (coding == "br" ? "brotli -dc " : "gzip -dc ") + file;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            out.append(buffer, got);
        pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    return out;
}

class ServeWeb : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(ORVANEL_WEB_DIR "/orvanel.wasm"))
            << "the page is not built in " ORVANEL_WEB_DIR;
        std::string why;
        ASSERT_TRUE(startWebServer(&server, ORVANEL_WEB_DIR, ServerKind::compressing, &why)) << why;
    }

    void TearDown() override { stopWebServer(&server); }

    WebServer server;
};

struct Case {
    const char* path;           // asked for
    const char* file;           // in the page's folder
    const char* acceptEncoding; // the browser's header
    const char* coding;         // Content-Encoding expected, "" for none
    const char* type;           // Content-Type expected
};

TEST_F(ServeWeb, SendsTheCompressedCopyThatTheBrowserTakes)
{
    const Case cases[] = {
        // Chromium's and Firefox's header.
        {"/", "index.html", "gzip, deflate, br, zstd", "br", "text/html"},
        {"/orvanel.wasm", "orvanel.wasm", "gzip, deflate, br", "br", "application/wasm"},
        {"/orvanel.js", "orvanel.js", "gzip", "gzip", "text/javascript"},
        {"/main.qtx", "main.qtx", "br;q=0, gzip;q=0.5", "gzip", "application/octet-stream"},
        {"/main.qtx", "main.qtx", "", "", "application/octet-stream"},
        {"/main.qtx", "main.qtx", "identity", "", "application/octet-stream"},
        // Compressed already: served as it is, whatever is asked.
        {"/icon.png", "icon.png", "gzip, deflate, br", "", "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with Accept-Encoding \"" + c.acceptEncoding + "\"");
        const std::string file = fileBytes(std::string(ORVANEL_WEB_DIR "/") + c.file);
        ASSERT_FALSE(file.empty());
        Reply reply = get(server.port, c.path, c.acceptEncoding);
        ASSERT_NE(reply.status.find(" 200"), std::string::npos) << reply.status;
        EXPECT_EQ(reply.headers["content-type"], c.type);
        const auto coding = reply.headers.find("content-encoding");
        if (*c.coding == 0) {
            EXPECT_TRUE(coding == reply.headers.end()) << "sent with Content-Encoding " << coding->second;
            EXPECT_TRUE(reply.body == file) << reply.body.size() << " bytes served of " << file.size();
            continue;
        }
        ASSERT_TRUE(coding != reply.headers.end()) << "sent with no Content-Encoding";
        EXPECT_EQ(coding->second, c.coding);
        EXPECT_EQ(reply.headers["vary"], "Accept-Encoding");
        EXPECT_LT(reply.body.size(), file.size());
        EXPECT_TRUE(decoded(c.coding, reply.body) == file)
            << reply.body.size() << " bytes served do not decode to the " << file.size() << " of " << c.file;
    }
}

} // namespace

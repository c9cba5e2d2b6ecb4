// SPDX-License-Identifier: GPL-3.0-or-later
// Hellos made by OpenSSL's own client, whole, cut short, split over records and damaged.
#include "plugins/accelerator/web-acceleration/proxy/ClientHello.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

// The first flight of a TLS client, with `serverName` when not empty.
std::string MakeHello(const char* serverName)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    if (serverName[0] != '\0') {
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(serverName));
    }
    SSL_connect(ssl);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string hello(data, static_cast<std::size_t>(size));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return hello;
}

TEST(ClientHelloTest, TheServerNameOfARealHello)
{
    const std::string hello = MakeHello("Store.Example.Test");
    const ClientHelloInfo info = ParseClientHello(hello);
    ASSERT_EQ(info.State, HelloState::Complete);
    EXPECT_EQ(info.ServerName, "store.example.test");

    const ClientHelloInfo none = ParseClientHello(MakeHello(""));
    EXPECT_EQ(none.State, HelloState::Complete);
    EXPECT_FALSE(none.ServerName);
}

TEST(ClientHelloTest, EveryShortPrefixAsksForMore)
{
    const std::string hello = MakeHello("example.test");
    for (std::size_t n = 0; n < hello.size(); ++n) {
        EXPECT_EQ(ParseClientHello(std::string_view(hello).substr(0, n)).State, HelloState::Incomplete) << n;
    }
}

TEST(ClientHelloTest, AHelloSplitOverTwoRecordsIsJoined)
{
    const std::string hello = MakeHello("example.test");
    const std::string handshake = hello.substr(5);
    const auto record = [](const std::string& part) {
        std::string out = "\x16\x03\x01";
        out += static_cast<char>(part.size() >> 8);
        out += static_cast<char>(part.size() & 0xff);
        return out + part;
    };
    const std::string split = record(handshake.substr(0, 40)) + record(handshake.substr(40));
    EXPECT_EQ(ParseClientHello(split).ServerName, "example.test");
}

TEST(ClientHelloTest, OtherBytesAndDamagedHellosAreNotTls)
{
    std::string hello = MakeHello("example.test");
    const std::size_t name = hello.find("example.test");
    ASSERT_NE(name, std::string::npos);
    std::string badName = hello;
    badName[name + 3] = '/';
    std::string badLength = hello;
    badLength[name - 1] = static_cast<char>(0x7f); // the name runs past its extension
    std::string notHello = hello;
    notHello[5] = 2; // a ServerHello
    for (const std::string& bytes :
         {std::string("GET / HTTP/1.1\r\n\r\n"), std::string("\x16\x02"), badName, badLength, notHello}) {
        EXPECT_EQ(ParseClientHello(bytes).State, HelloState::NotTls);
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ProxyServer.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/ProcessStat.h"
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"
#include "plugins/accelerator/web-acceleration/proxy/ClientHello.h"
#include "plugins/accelerator/web-acceleration/proxy/HttpHead.h"
#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"
#include "plugins/accelerator/web-acceleration/proxy/Socks5.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Veyra::Zentrix::Accelerator {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 16 * 1024;
// The plaintext of one TLS record.
constexpr std::size_t TlsRecordPlaintext = 16 * 1024;
// Encrypted bytes kept ready for a socket beyond what it took; the rest waits as plaintext.
constexpr std::size_t MaxEncryptedAhead = 64 * 1024;
// What an empty buffer may keep of the memory it grew to.
constexpr std::size_t SpareCapacity = 64 * 1024;
// A tunnel passes bytes straight from one socket to the other through a buffer of this size.
constexpr std::size_t TunnelChunk = 128 * 1024;
// How often a loop looks for connections past their time-outs.
constexpr std::chrono::milliseconds SweepInterval{250};
constexpr std::uint64_t WakeTag = ~std::uint64_t{0};
constexpr std::uint64_t ListenerTagBase = ~std::uint64_t{0} - 8;

struct SslCtxDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

std::string OpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown TLS error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool SetNonBlocking(int fd)
{
    return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

// A numeric address with a port as a socket address; false when the text is no IP literal.
bool MakeAddress(const std::string& host, std::uint16_t port, sockaddr_storage& storage, socklen_t& length)
{
    std::memset(&storage, 0, sizeof storage);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool IsIpLiteral(const std::string& host)
{
    sockaddr_storage storage;
    socklen_t length = 0;
    return MakeAddress(host, 1, storage, length);
}

std::string SimpleResponse(int status, std::string_view reason, std::string_view contentType = {},
                           std::string_view body = {})
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(reason) + "\r\n";
    if (!contentType.empty()) {
        out += "Content-Type: " + std::string(contentType) + "\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

// TLS state shared by every loop of a server, so that a handshake costs the same on any of them:
// one client context (its trust store loaded once), one server context per intercepted name
// with that name's certificate set once (and its ticket keys, so that a client resumes on any
// loop), and the last session ticket of each upstream for an abbreviated handshake next time.
class TlsShared
{
public:
    explicit TlsShared(const std::string& trustFile, std::string& error)
    {
        client_.reset(SSL_CTX_new(TLS_client_method()));
        SSL_CTX_set_min_proto_version(client_.get(), TLS1_2_VERSION);
        // Our own groups on both sides, X25519 first: the cheapest key exchange for both ends (a
        // system list may start with P-384, which costs several times as much).
        SSL_CTX_set1_groups_list(client_.get(), KeyExchangeGroups);
        SSL_CTX_set_default_verify_paths(client_.get());
        if (!trustFile.empty() && SSL_CTX_load_verify_locations(client_.get(), trustFile.c_str(), nullptr) != 1) {
            error = "Cannot load the upstream trust file '" + trustFile + "': " + OpenSslError();
        }
        static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        SSL_CTX_set_alpn_protos(client_.get(), alpn, sizeof alpn);
        // Sessions are kept here, by upstream, not in OpenSSL's cache (which is by server).
        SSL_CTX_set_session_cache_mode(client_.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_set_app_data(client_.get(), this);
        SSL_CTX_sess_set_new_cb(client_.get(), &TlsShared::NewSession);
    }
    ~TlsShared()
    {
        for (auto& [key, session] : sessions_) {
            SSL_SESSION_free(session);
        }
    }
    TlsShared(const TlsShared&) = delete;
    TlsShared& operator=(const TlsShared&) = delete;

    // A new upstream TLS connection; `sessionKey` names the upstream and how it is verified, and
    // must live as long as the connection. A kept session for it is offered for resumption.
    SSL* NewUpstream(const std::string* sessionKey)
    {
        SSL* ssl = SSL_new(client_.get());
        if (!ssl) {
            return nullptr;
        }
        SSL_set_app_data(ssl, const_cast<std::string*>(sessionKey));
        const std::lock_guard lock(mutex_);
        if (const auto found = sessions_.find(*sessionKey); found != sessions_.end()) {
            SSL_set_session(ssl, found->second);
        }
        return ssl;
    }

    // A new server connection presenting the certificate of `host`; null when the authority
    // issues none for it.
    SSL* NewServer(CertificateAuthority& authority, const std::string& host)
    {
        SSL_CTX* context = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = servers_.find(host); found != servers_.end()) {
                context = found->second.get();
                SSL_CTX_up_ref(context);
            }
        }
        if (!context) {
            const std::optional<IssuedCertificate> issued = authority.IssueFor(host);
            if (!issued) {
                return nullptr;
            }
            context = SSL_CTX_new(TLS_server_method());
            if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
                SSL_CTX_set1_groups_list(context, ServerKeyExchangeGroups) != 1 ||
                SSL_CTX_use_certificate(context, issued->Certificate) != 1 ||
                SSL_CTX_use_PrivateKey(context, issued->Key) != 1) {
                SSL_CTX_free(context);
                return nullptr;
            }
            // The leaf alone: a client that trusts our root has it in its store, and the root,
            // whose name constraints list every routed site, can outgrow what a client takes in
            // one handshake.
            SSL_CTX_set_mode(context, SSL_MODE_NO_AUTO_CHAIN);
            SSL_CTX_sess_set_cache_size(context, MaxSessions); // older clients' session ids
            // Our order, not the client's: for TLS 1.2 the shared group, for TLS 1.3 see below.
            SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
            SSL_CTX_set_client_hello_cb(context, &TlsShared::PreferOwnGroup, nullptr);
            const std::lock_guard lock(mutex_);
            if (servers_.size() >= CertificateAuthority::MaxCachedLeaves) {
                servers_.clear(); // connections hold their own reference
            }
            SSL_CTX_up_ref(context);
            servers_.insert_or_assign(host, std::unique_ptr<SSL_CTX, SslCtxDeleter>(context));
        }
        SSL* ssl = SSL_new(context);
        SSL_CTX_free(context); // the connection holds it now
        return ssl;
    }

    // TLS 1.3: OpenSSL takes the first key share a client sent in a group of ours, so a client
    // whose system list starts with P-384 would cost us P-384. When the client supports a group
    // earlier in our order than any it sent a share for, this connection offers that group alone:
    // the client sends its share for it after a retry request (one more round trip, on this
    // machine or its network, for a cheaper exchange on ours). Clients that support none of
    // ours keep their choice.
    static int PreferOwnGroup(SSL* ssl, int*, void*)
    {
        const auto twoBytes = [](const unsigned char* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); };
        const unsigned char* groups = nullptr;
        std::size_t groupsLength = 0;
        const unsigned char* shares = nullptr;
        std::size_t sharesLength = 0;
        if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &groups, &groupsLength) != 1 ||
            SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_key_share, &shares, &sharesLength) != 1 || groupsLength < 2 ||
            sharesLength < 2) {
            return SSL_CLIENT_HELLO_SUCCESS; // TLS 1.2, or nothing to improve
        }
        const auto supported = [&](unsigned group) {
            const std::size_t end = std::min<std::size_t>(groupsLength, 2 + twoBytes(groups));
            for (std::size_t at = 2; at + 2 <= end; at += 2) {
                if (twoBytes(groups + at) == group) {
                    return true;
                }
            }
            return false;
        };
        const auto shared = [&](unsigned group) {
            const std::size_t end = std::min<std::size_t>(sharesLength, 2 + twoBytes(shares));
            for (std::size_t at = 2; at + 4 <= end; at += 4 + twoBytes(shares + at + 2)) {
                if (twoBytes(shares + at) == group) {
                    return true;
                }
            }
            return false;
        };
        for (const auto& [group, nid] : PreferredGroups) {
            if (shared(group)) {
                return SSL_CLIENT_HELLO_SUCCESS; // the best one it supports came with a share
            }
            if (supported(group)) {
                int only = nid;
                SSL_set1_groups(ssl, &only, 1);
                return SSL_CLIENT_HELLO_SUCCESS;
            }
        }
        return SSL_CLIENT_HELLO_SUCCESS;
    }

private:
    static int NewSession(SSL* ssl, SSL_SESSION* session)
    {
        auto* self = static_cast<TlsShared*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        const auto* key = static_cast<const std::string*>(SSL_get_app_data(ssl));
        if (!self || !key || !SSL_SESSION_is_resumable(session)) {
            return 0;
        }
        // A copy of our own: the connection's session is marked spent when it ends without a
        // close_notify, which most do.
        SSL_SESSION* kept = SSL_SESSION_dup(session);
        if (!kept) {
            return 0;
        }
        const std::lock_guard lock(self->mutex_);
        if (self->sessions_.size() >= MaxSessions && !self->sessions_.contains(*key)) {
            for (auto& [each, old] : self->sessions_) {
                SSL_SESSION_free(old);
            }
            self->sessions_.clear();
        }
        auto [at, added] = self->sessions_.try_emplace(*key, kept);
        if (!added) {
            SSL_SESSION_free(at->second);
            at->second = kept;
        }
        return 0; // the connection keeps its own
    }

    static constexpr std::size_t MaxSessions = 1024;
    static constexpr const char* KeyExchangeGroups = "X25519:P-256:P-384:X448:P-521";
    // Toward clients every group OpenSSL offers by default, in our order: none is refused.
    static constexpr const char* ServerKeyExchangeGroups =
        "X25519:P-256:P-384:X448:P-521:ffdhe2048:ffdhe3072:ffdhe4096:ffdhe6144:ffdhe8192";
    // The groups a client is steered to, best first: their TLS code points and OpenSSL's ids.
    static constexpr std::pair<unsigned, int> PreferredGroups[] = {
        {29, NID_X25519}, {23, NID_X9_62_prime256v1}, {24, NID_secp384r1}};
    std::unique_ptr<SSL_CTX, SslCtxDeleter> client_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<SSL_CTX, SslCtxDeleter>> servers_;
    std::unordered_map<std::string, SSL_SESSION*> sessions_;
};

// One socket of a connection with its optional TLS layer over memory buffers.
struct Side {
    int fd = -1;
    SSL* ssl = nullptr;
    bool handshakeDone = false;
    std::string out; // bytes for the socket
    std::string plainOut; // plaintext waiting for the TLS handshake
    bool eof = false; // the peer will send nothing more
    bool shutDown = false;
    bool connecting = false;
    std::uint32_t events = 0;
    bool registered = false;

    std::size_t Queued() const { return out.size() + plainOut.size(); }
};

enum class Phase {
    ClientHead,
    ClientHello,
    SocksGreeting,
    SocksRequest,
    Resolving,
    Connecting,
    ParentHandshake, // waiting for the parent proxy's answers to our CONNECT
    Established
};
enum class Mode { Undecided, Tunnel, Http, Intercept, Local };

struct Connection {
    std::uint64_t id = 0;
    std::string peer; // the client's address
    ListenerKind kind = ListenerKind::HttpProxy;
    Phase phase = Phase::ClientHead;
    Mode mode = Mode::Undecided;
    Side client;
    Side upstream;
    std::string clientIn; // from the client, not yet passed on
    std::string upstreamIn; // from upstream, not yet passed on
    const ProxyRule* rule = nullptr;
    std::string host;
    std::uint16_t port = 0;
    std::string sessionKey; // the upstream's TLS sessions are kept under this
    bool viaConnect = false;
    bool viaSocks = false;
    // An intercepted exchange whose client speaks plain HTTP (HttpToHttps): only the upstream
    // side has TLS.
    bool plainClient = false;
    // Through the parent proxy: `parentHost` and `port` (as "host:port" `parentAuthority`) are
    // what is asked of it, `parentStep` the answer awaited, and `parentReady` tells that its
    // tunnel stands.
    bool viaParent = false;
    bool parentReady = false;
    std::string parentHost;
    std::string parentAuthority;
    enum class ParentStep { Answer, SocksMethod, SocksPassword } parentStep = ParentStep::Answer;
    std::string pendingHead; // a plain HTTP request head, sent once connected
    std::vector<std::string> addresses;
    std::size_t addressIndex = 0;
    // The HTTP exchange of Http and Intercept modes.
    bool requestForwarded = false;
    std::string requestMethod;
    std::string markup; // what the injection hook gave for this request
    bool responseHeadDone = false;
    bool responseStarted = false;
    bool injecting = false;
    HttpHead responseHead;
    BodyFraming framing;
    std::string heldRaw;
    std::size_t heldScanned = 0;
    ChunkedDecoder chunked;
    // Where a passed-through body ends, so that an upstream that keeps its connection open
    // despite "Connection: close" does not hold the client until the idle time-out.
    std::uint64_t bodyLeft = 0;
    ChunkedDecoder passChunked;
    std::string decoded;
    bool finishing = false;
    bool closeNotifySent = false;
    // Intercepted exchanges: this request keeps both connections open for the next one (a
    // request without a body, from an HTTP/1.1 client that did not ask to close); and another
    // request is waiting in clientIn once a response ended.
    bool keepAlive = false;
    bool nextRequest = false;
    Clock::time_point created;
    Clock::time_point phaseStart;
    Clock::time_point lastActivity;
};

} // namespace

struct ProxyServer::Impl {
    ProxyServer& owner;
    ProxyConfig config;
    ProxyDependencies deps;
    int epollFd = -1;
    int wakeFd = -1;
    struct Listener {
        int fd = -1;
        std::uint16_t port = 0;
    };
    Listener listeners[4];
    // A worker shares the first loop's listeners and leaves them open.
    bool ownsListeners = true;
    // Other loops take connections from the same listeners.
    bool sharesListeners = false;
    std::atomic<bool> stopping{false};
    bool listenersPaused = false;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::uint64_t nextId = 1;
    // What the log was told of each host's content security policy ("<host>\n<kind>"), shared by
    // every loop.
    struct PolicyHosts {
        std::mutex Mutex;
        std::unordered_set<std::string> Told;
    };
    std::shared_ptr<PolicyHosts> policyHosts = std::make_shared<PolicyHosts>();
    std::shared_ptr<TlsShared> tls;
    std::unique_ptr<char[]> tunnelBuffer; // made at the first tunnelled bytes
    std::mutex resolvedMutex;
    std::vector<std::pair<std::uint64_t, ResolveResult>> resolved;
    std::atomic<bool> resolvedPending{false};
    Clock::time_point lastSweep;
    // Resolver callbacks may outlive the server; they hold this and check it.
    std::shared_ptr<Impl*> self;

    // `sharedTls`: the first loop's, for a further loop; made here for the first.
    Impl(ProxyServer& server, ProxyConfig c, ProxyDependencies d, std::shared_ptr<TlsShared> sharedTls = nullptr)
        : owner(server), config(std::move(c)), deps(std::move(d)), tls(std::move(sharedTls)),
          self(std::make_shared<Impl*>(this))
    {
        if (!deps.Now) {
            deps.Now = [] { return Clock::now(); };
        }
        epollFd = epoll_create1(EPOLL_CLOEXEC);
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = WakeTag;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event);
        if (!tls) {
            std::string error;
            tls = std::make_shared<TlsShared>(config.UpstreamTrustFile, error);
            if (!error.empty()) {
                Log(error);
            }
        }
    }

    ~Impl()
    {
        *self = nullptr;
        CloseAll();
        for (Listener& listener : listeners) {
            if (listener.fd >= 0 && ownsListeners) {
                close(listener.fd);
            }
        }
        close(wakeFd);
        close(epollFd);
    }

    void Log(const std::string& line)
    {
        if (deps.Log) {
            deps.Log(line);
        }
    }

    // Puts the markup into a page's body, in the page's own encoding, and lets its script
    // elements run where the page's content security policies (headers and <meta> elements) keep
    // inline scripts from running: a fresh nonce on each of them, added to each policy, and our
    // Trusted Types policy added where the page names the ones it may make. What was done is
    // said once per host and kind; a page that could not be given the markup is left as it came.
    void InsertWithPolicies(Connection& c, std::string& body)
    {
        const auto tell = [&](const char* kind, const std::string& line) {
            {
                std::lock_guard lock(policyHosts->Mutex);
                if (!policyHosts->Told.insert(c.host + '\n' + kind).second) {
                    return;
                }
            }
            Log(line);
        };
        const std::string* type = c.responseHead.Find("Content-Type");
        const std::string_view contentType = type ? std::string_view(*type) : std::string_view();
        const std::string nonce = NewScriptNonce();
        PolicyNotes notes;
        std::vector<std::string> headerPolicies;
        if (!nonce.empty()) {
            for (const HttpHeader& header : c.responseHead.Headers) {
                if (Veyra::Common::Ascii::EqualsIgnoreCase(header.Name, "Content-Security-Policy")) {
                    headerPolicies.push_back(AllowNonceInPolicy(header.Value, nonce, true, notes));
                }
            }
        }
        const Insertion done = InsertIntoHtml(body, c.markup, nonce, nonce.empty() ? nullptr : &notes, contentType);
        if (done == Insertion::NotWholeUtf16) {
            tell("encoding", "A page of " + c.host +
                                 " is in UTF-16 that does not read as whole text, so the user scripts were left out "
                                 "of it");
            return;
        }
        if (done == Insertion::TooManyPolicies) {
            tell("policies", "A page of " + c.host + " holds more than " + std::to_string(MaxMetaPolicies) +
                                 " content security policies in <meta> elements, so the user scripts were left out "
                                 "of it");
            return;
        }
        std::size_t next = 0;
        for (HttpHeader& header : c.responseHead.Headers) {
            if (next < headerPolicies.size() &&
                Veyra::Common::Ascii::EqualsIgnoreCase(header.Name, "Content-Security-Policy")) {
                header.Value = std::move(headerPolicies[next++]);
            }
        }
        if (notes.Unreadable > 0) {
            tell("unreadable", "A content security policy of " + c.host +
                                   " in a <meta> element could not be read, so it was left as it is: it may "
                                   "block the user scripts there");
        }
        if (notes.NoneReplaced) {
            tell("none", "The content security policy of " + c.host +
                             " allows no scripts ('none'): the user scripts run there by a nonce added to it");
        } else if (notes.Amended > 0) {
            tell("amended",
                 "The content security policy of " + c.host + " lets the user scripts run by a nonce added to it");
        }
        if (notes.TrustedTypes > 0) {
            tell("trusted types", "The content security policy of " + c.host +
                                      " names the Trusted Types policies its page may make: the user scripts' own (" +
                                      std::string(ScriptTrustedTypesPolicy) + ") was added to them");
        }
    }

    // Listeners ------------------------------------------------------------------------------

    std::string Bind(ListenerKind kind, std::uint16_t port)
    {
        sockaddr_storage address;
        socklen_t length = 0;
        if (!MakeAddress(config.ListenAddress, port, address, length)) {
            return "Cannot listen on '" + config.ListenAddress + "': not an IP address";
        }
        const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 128) != 0) {
            const int error = errno;
            if (fd >= 0) {
                close(fd);
            }
            return "Cannot listen on " + config.ListenAddress + ':' + std::to_string(port) + ": " +
                   std::strerror(error);
        }
        AdoptListener(kind, fd);
        return {};
    }

    void AdoptListener(ListenerKind kind, int fd)
    {
        Listener& listener = listeners[static_cast<int>(kind)];
        if (listener.fd >= 0) {
            epoll_ctl(epollFd, EPOLL_CTL_DEL, listener.fd, nullptr);
            close(listener.fd);
        }
        SetNonBlocking(fd);
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        listener.fd = fd;
        listener.port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                            : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLEXCLUSIVE;
        event.data.u64 = ListenerTagBase + static_cast<std::uint64_t>(kind);
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
    }

    // A worker's share of a listener of the first loop: one of the loops takes each connection.
    void ShareListener(ListenerKind kind, const Listener& shared)
    {
        ownsListeners = false;
        listeners[static_cast<int>(kind)] = shared;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLEXCLUSIVE;
        event.data.u64 = ListenerTagBase + static_cast<std::uint64_t>(kind);
        epoll_ctl(epollFd, EPOLL_CTL_ADD, shared.fd, &event);
    }

    void PauseListeners(bool pause)
    {
        if (listenersPaused == pause) {
            return;
        }
        listenersPaused = pause;
        for (int i = 0; i < 4; ++i) {
            if (listeners[i].fd < 0) {
                continue;
            }
            if (pause) {
                epoll_ctl(epollFd, EPOLL_CTL_DEL, listeners[i].fd, nullptr);
            } else {
                epoll_event event{};
                event.events = EPOLLIN | EPOLLEXCLUSIVE;
                event.data.u64 = ListenerTagBase + static_cast<std::uint64_t>(i);
                epoll_ctl(epollFd, EPOLL_CTL_ADD, listeners[i].fd, &event);
            }
        }
    }

    std::string Listen()
    {
        const std::pair<ListenerKind, std::optional<std::uint16_t>> wanted[] = {
            {ListenerKind::HttpProxy, config.HttpProxyPort},
            {ListenerKind::Http, config.HttpPort},
            {ListenerKind::Https, config.HttpsPort},
            {ListenerKind::Socks5, config.Socks5Port}};
        for (const auto& [kind, port] : wanted) {
            if (!port || listeners[static_cast<int>(kind)].fd >= 0) {
                continue;
            }
            std::string error = Bind(kind, *port);
            if (!error.empty()) {
                for (Listener& listener : listeners) {
                    if (listener.fd >= 0) {
                        epoll_ctl(epollFd, EPOLL_CTL_DEL, listener.fd, nullptr);
                        close(listener.fd);
                        listener = {};
                    }
                }
                return error;
            }
        }
        return {};
    }

    // Takes the waiting connections, or only one when other loops share the listener: each
    // connection that arrives wakes one idle loop, and a loop that took a whole burst would
    // carry it alone (a connection stays on the loop that took it) while the others found none.
    void Accept(ListenerKind kind)
    {
        Listener& listener = listeners[static_cast<int>(kind)];
        for (bool more = true; more; more = !sharesListeners) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const int fd =
                accept4(listener.fd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE) {
                    // Out of descriptors: the waiting connection would be reported on every
                    // round. Stop listening until a connection closes.
                    Log("Out of file descriptors; not accepting until a connection closes");
                    PauseListeners(true);
                }
                return; // EAGAIN, or a connection that went away before we took it
            }
            const std::string peer = PeerKey(from, fromLength);
            if (!MakeRoomFor(peer)) {
                close(fd);
                continue;
            }
            // Small writes (heads, TLS records, the end of a body) leave at once: with Nagle's
            // wait against the client's delayed acknowledgement each would stall a round trip.
            const int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto connection = std::make_unique<Connection>();
            connection->peer = peer;
            connection->id = nextId++;
            connection->kind = kind;
            connection->phase = kind == ListenerKind::Https    ? Phase::ClientHello
                                : kind == ListenerKind::Socks5 ? Phase::SocksGreeting
                                                               : Phase::ClientHead;
            connection->client.fd = fd;
            connection->created = connection->phaseStart = connection->lastActivity = deps.Now();
            Connection& c = *connection;
            connections.emplace(c.id, std::move(connection));
            ++owner.connectionCount_;
            UpdateInterest(c);
        }
    }

    // The peer a connection comes from: its address.
    static std::string PeerKey(const sockaddr_storage& from, socklen_t length)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (from.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(from).sin_addr, text, sizeof text);
        } else if (from.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(from).sin6_addr, text, sizeof text);
        }
        return text;
    }

    static bool AwaitsRequest(const Connection& c)
    {
        return c.phase == Phase::ClientHead || c.phase == Phase::ClientHello || c.phase == Phase::SocksGreeting ||
               c.phase == Phase::SocksRequest;
    }

    // Room for one more connection of `peer`: a peer holding its share of connections that sent
    // nothing yet gives up its oldest such connection, and so does the oldest idle connection
    // when the table is full, so that one program's idle connections cannot lock the others
    // out. False when the table is full of connections that are all in use.
    bool MakeRoomFor(const std::string& peer)
    {
        const std::size_t share = std::max<std::size_t>(1, config.Limits.MaxIdlePerPeer);
        std::size_t idleOfPeer = 0;
        Connection* oldestOfPeer = nullptr;
        Connection* oldest = nullptr;
        for (const auto& [id, connection] : connections) {
            Connection& c = *connection;
            if (!AwaitsRequest(c)) {
                continue;
            }
            // Ids grow with each accepted connection: the smallest is the oldest.
            if (!oldest || c.id < oldest->id) {
                oldest = &c;
            }
            if (c.peer == peer) {
                ++idleOfPeer;
                if (!oldestOfPeer || c.id < oldestOfPeer->id) {
                    oldestOfPeer = &c;
                }
            }
        }
        if (idleOfPeer >= share && oldestOfPeer) {
            Log("Too many idle connections from " + (peer.empty() ? std::string("a local peer") : peer) +
                "; the oldest is closed");
            Close(*oldestOfPeer);
            if (oldest == oldestOfPeer) {
                oldest = nullptr;
            }
        }
        if (connections.size() < config.Limits.MaxConnections) {
            return true;
        }
        if (!oldest) {
            return false;
        }
        Close(*oldest);
        return connections.size() < config.Limits.MaxConnections;
    }

    // Event loop ------------------------------------------------------------------------------

    void Run()
    {
        epoll_event events[64];
        // The loop sleeps until something happens (or a second passes, for the time-outs).
        while (!stopping.load()) {
            const int count = epoll_wait(epollFd, events, 64, 1000);
            if (count < 0 && errno != EINTR) {
                Log(std::string("Event loop failed: ") + std::strerror(errno));
                break;
            }
            for (int i = 0; i < count; ++i) {
                const std::uint64_t tag = events[i].data.u64;
                if (tag == WakeTag) {
                    std::uint64_t value = 0;
                    [[maybe_unused]] const ssize_t n = read(wakeFd, &value, sizeof value);
                    continue;
                }
                if (tag >= ListenerTagBase && tag < WakeTag) {
                    Accept(static_cast<ListenerKind>(tag - ListenerTagBase));
                    continue;
                }
                const auto found = connections.find(tag >> 1);
                if (found == connections.end()) {
                    continue;
                }
                Connection& c = *found->second;
                const bool upstream = (tag & 1) != 0;
                if (HandleEvent(c, upstream, events[i].events)) {
                    Finish(c);
                }
            }
            DrainResolved();
            Sweep();
        }
        CloseAll();
    }

    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
    }

    // Handles one event; false when the connection was closed.
    bool HandleEvent(Connection& c, bool upstream, std::uint32_t events)
    {
        Side& side = upstream ? c.upstream : c.client;
        if (side.fd < 0) {
            return true; // gathered before an earlier event of this round closed that side
        }
        if (upstream && side.connecting) {
            if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) == 0) {
                return true;
            }
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(side.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                Log("Cannot connect to " + c.addresses[c.addressIndex] + " for " + c.host + ": " +
                    std::strerror(error));
                close(side.fd);
                side = Side{};
                ++c.addressIndex;
                return ConnectNext(c);
            }
            side.connecting = false;
            return Connected(c);
        }
        if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            if (!ReadSide(c, upstream)) {
                // A refused upstream (its certificate, say) still gets the client an answer.
                return upstream && c.mode == Mode::Intercept ? Fail(c, 502, "Bad Gateway") : Close(c);
            }
        }
        if (events & EPOLLOUT) {
            if (!FlushQueued(c, side, upstream)) {
                return Close(c);
            }
        }
        return Process(c);
    }

    // Reads what the socket has (bounded by what the other side can take) and moves it through
    // the TLS layer into the connection's input. False on a socket or TLS failure.
    bool ReadSide(Connection& c, bool upstream)
    {
        if (c.mode == Mode::Tunnel && c.phase == Phase::Established && (upstream ? c.upstreamIn : c.clientIn).empty()) {
            return RelayTunnel(c, upstream);
        }
        Side& side = upstream ? c.upstream : c.client;
        std::string& input = upstream ? c.upstreamIn : c.clientIn;
        // A finished exchange only waits for the client to go; what it still sends is dropped.
        const bool discard = !upstream && c.finishing && c.client.plainOut.empty();
        char buffer[ReadChunk];
        while (!side.eof && CanRead(c, upstream)) {
            const ssize_t n = recv(side.fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            c.lastActivity = deps.Now();
            if (n == 0) {
                side.eof = true;
                break;
            }
            if (upstream && deps.Counters) {
                deps.Counters->AddRead(n);
            }
            if (discard) {
                // dropped
            } else if (!side.ssl) {
                input.append(buffer, static_cast<std::size_t>(n));
            } else {
                BIO_write(SSL_get_rbio(side.ssl), buffer, static_cast<int>(n));
                if (!PumpTls(c, side, input, upstream)) {
                    return false;
                }
                if (!upstream && c.finishing) {
                    c.clientIn.clear();
                }
            }
            if (static_cast<std::size_t>(n) < sizeof buffer) {
                break; // drained: the loop reports what comes next, without a read to learn it
            }
        }
        return true;
    }

    // A standing tunnel: what one side has goes straight on to the other, in one read and one
    // write per wake-up while the other side keeps up; only what it does not take at once is
    // queued (and reading stops while too much is). False on a socket failure of either side.
    bool RelayTunnel(Connection& c, bool upstream)
    {
        Side& from = upstream ? c.upstream : c.client;
        Side& to = upstream ? c.client : c.upstream;
        if (!tunnelBuffer) {
            tunnelBuffer = std::make_unique<char[]>(TunnelChunk);
        }
        char* buffer = tunnelBuffer.get();
        while (!from.eof && CanRead(c, upstream)) {
            const ssize_t n = recv(from.fd, buffer, TunnelChunk, 0);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            c.lastActivity = deps.Now();
            if (n == 0) {
                from.eof = true;
                break;
            }
            const auto size = static_cast<std::size_t>(n);
            if (upstream && deps.Counters) {
                deps.Counters->AddRead(n);
            }
            std::size_t sent = 0;
            while (to.out.empty() && to.fd >= 0 && sent < size) {
                const ssize_t m = send(to.fd, buffer + sent, size - sent, MSG_NOSIGNAL);
                if (m < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        break;
                    }
                    return false;
                }
                sent += static_cast<std::size_t>(m);
                if (!upstream && deps.Counters) {
                    deps.Counters->AddWrite(m);
                }
            }
            to.out.append(buffer + sent, size - sent);
            if (size < TunnelChunk) {
                break; // drained: the loop reports what comes next, without a read to learn it
            }
        }
        return true;
    }

    // Runs the TLS layer: the handshake, then plaintext into `input` and queued plaintext out.
    bool PumpTls(Connection& c, Side& side, std::string& input, bool upstream)
    {
        if (!side.handshakeDone) {
            const int result = SSL_do_handshake(side.ssl);
            if (result == 1) {
                side.handshakeDone = true;
            } else {
                const int error = SSL_get_error(side.ssl, result);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                    std::string reason = OpenSslError();
                    if (upstream) {
                        const long verify = SSL_get_verify_result(side.ssl);
                        if (verify != X509_V_OK) {
                            reason = X509_verify_cert_error_string(verify);
                        }
                    }
                    Log(std::string(upstream ? "TLS with the upstream of " : "TLS with the client of ") + c.host +
                        " failed: " + reason);
                    MoveTlsOutput(side);
                    return false;
                }
            }
        }
        if (side.handshakeDone) {
            char buffer[ReadChunk];
            // Only while there is something to decrypt: a read that can only want more costs
            // about as much as one that yields a record.
            while (BIO_ctrl_pending(SSL_get_rbio(side.ssl)) > 0 || SSL_has_pending(side.ssl)) {
                const int n = SSL_read(side.ssl, buffer, sizeof buffer);
                if (n > 0) {
                    input.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                const int error = SSL_get_error(side.ssl, n);
                if (error == SSL_ERROR_ZERO_RETURN) {
                    side.eof = true;
                } else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                    ERR_clear_error();
                    side.eof = true;
                }
                break;
            }
            // Encrypted a record at a time, and only while little waits for the socket: the
            // plaintext waits instead of a second, encrypted copy of it (in the TLS layer's
            // buffer and in `out`).
            std::size_t written = 0;
            while (written < side.plainOut.size() && side.out.size() < MaxEncryptedAhead) {
                const std::size_t take = std::min(side.plainOut.size() - written, TlsRecordPlaintext);
                if (SSL_write(side.ssl, side.plainOut.data() + written, static_cast<int>(take)) <= 0) {
                    return false;
                }
                written += take;
                MoveTlsOutput(side);
            }
            side.plainOut.erase(0, written);
            ReleaseSpare(side.plainOut);
        }
        MoveTlsOutput(side);
        return true;
    }

    // A buffer that grew for a burst and is empty again gives its memory back, so that an idle
    // connection holds no more than a small one.
    static void ReleaseSpare(std::string& buffer)
    {
        if (buffer.empty() && buffer.capacity() > SpareCapacity) {
            std::string().swap(buffer);
        }
    }

    static void MoveTlsOutput(Side& side)
    {
        BIO* output = SSL_get_wbio(side.ssl);
        char buffer[ReadChunk];
        while (BIO_ctrl_pending(output) > 0) {
            const int n = BIO_read(output, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            side.out.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Queues plaintext (or raw bytes on a side without TLS) for a side.
    bool Send(Connection& c, Side& side, std::string_view bytes, bool upstream)
    {
        if (bytes.empty()) {
            return true;
        }
        (side.ssl ? side.plainOut : side.out).append(bytes);
        return FlushQueued(c, side, upstream);
    }

    // Queues bytes for a side without passing them on yet, so that what one wake-up produces
    // for a peer (a response head and its body, say) leaves in one TLS record and one write.
    static void Queue(Side& side, std::string_view bytes) { (side.ssl ? side.plainOut : side.out).append(bytes); }

    // Passes on what Queue gathered for a side, encrypting more while the socket takes all that
    // was ready.
    bool FlushQueued(Connection& c, Side& side, bool upstream)
    {
        for (;;) {
            if (side.ssl && side.handshakeDone && !side.plainOut.empty() &&
                !PumpTls(c, side, upstream ? c.upstreamIn : c.clientIn, upstream)) {
                return false;
            }
            if (!FlushSide(c, side, upstream)) {
                return false;
            }
            if (!side.out.empty() || side.plainOut.empty() || !side.ssl || !side.handshakeDone || side.fd < 0 ||
                side.connecting) {
                return true;
            }
        }
    }

    bool FlushSide(Connection& c, Side& side, bool upstream)
    {
        if (side.out.empty()) {
            return true;
        }
        // Read before sending: activity is dated no later than the peer can see it.
        const Clock::time_point now = deps.Now();
        while (!side.out.empty() && !side.connecting && side.fd >= 0) {
            const ssize_t n = send(side.fd, side.out.data(), side.out.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            side.out.erase(0, static_cast<std::size_t>(n));
            ReleaseSpare(side.out);
            c.lastActivity = now;
            if (upstream && deps.Counters) {
                deps.Counters->AddWrite(n);
            }
        }
        return true;
    }

    bool CanRead(const Connection& c, bool upstream) const
    {
        const std::size_t limit = config.Limits.MaxQueuedBytes;
        if (upstream) {
            return c.upstream.fd >= 0 && !c.upstream.connecting && c.upstreamIn.size() + c.client.Queued() < limit;
        }
        if (c.finishing) {
            return true;
        }
        return c.clientIn.size() + c.upstream.Queued() < limit;
    }

    // A socket without interest leaves the epoll set: a hung-up socket would otherwise be
    // reported on every round while the proxy waits for the other side.
    void Register(Connection& c, Side& side, bool upstream, std::uint32_t events)
    {
        if (side.fd < 0 || (side.registered && side.events == events)) {
            return;
        }
        if (events == 0) {
            if (side.registered) {
                epoll_ctl(epollFd, EPOLL_CTL_DEL, side.fd, nullptr);
                side.registered = false;
            }
            return;
        }
        epoll_event event{};
        event.events = events;
        event.data.u64 = (c.id << 1) | (upstream ? 1 : 0);
        epoll_ctl(epollFd, side.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, side.fd, &event);
        side.registered = true;
        side.events = events;
    }

    void UpdateInterest(Connection& c)
    {
        std::uint32_t client = 0;
        if (!c.client.eof && CanRead(c, false)) {
            client |= EPOLLIN;
        }
        if (!c.client.out.empty()) {
            client |= EPOLLOUT;
        }
        Register(c, c.client, false, client);
        if (c.upstream.fd >= 0) {
            std::uint32_t upstream = 0;
            if (c.upstream.connecting || !c.upstream.out.empty()) {
                upstream |= EPOLLOUT;
            }
            if (!c.upstream.connecting && !c.upstream.eof && CanRead(c, true)) {
                upstream |= EPOLLIN;
            }
            Register(c, c.upstream, true, upstream);
        }
    }

    // After an event: keeps the epoll interest in step with the buffers, or closes a finished
    // connection.
    void Finish(Connection& c)
    {
        if (c.finishing) {
            Side& client = c.client;
            if (client.ssl && client.handshakeDone && client.plainOut.empty() && !c.closeNotifySent) {
                c.closeNotifySent = true;
                SSL_shutdown(client.ssl);
                MoveTlsOutput(client);
                if (!FlushSide(c, client, false)) {
                    Close(c);
                    return;
                }
            }
            if (client.Queued() == 0 && !client.shutDown) {
                shutdown(client.fd, SHUT_WR);
                client.shutDown = true;
            }
            // Closed once the client has read everything, or when it left before it could.
            if (client.eof && (client.Queued() == 0 || (client.ssl && !client.handshakeDone))) {
                Close(c);
                return;
            }
        }
        UpdateInterest(c);
    }

    bool Close(Connection& c)
    {
        for (Side* side : {&c.client, &c.upstream}) {
            if (side->ssl) {
                SSL_free(side->ssl);
            }
            if (side->fd >= 0) {
                close(side->fd); // also leaves the epoll set
            }
        }
        connections.erase(c.id);
        --owner.connectionCount_;
        PauseListeners(false);
        return false;
    }

    void CloseAll()
    {
        while (!connections.empty()) {
            Close(*connections.begin()->second);
        }
    }

    // Closes the upstream side once nothing more is wanted from it.
    static void DropUpstream(Connection& c)
    {
        if (c.upstream.fd >= 0) {
            if (c.upstream.ssl) {
                SSL_free(c.upstream.ssl);
            }
            close(c.upstream.fd);
            c.upstream = Side{};
        }
    }

    // Answers the client from the proxy itself and closes once it is sent.
    bool Answer(Connection& c, const std::string& response)
    {
        c.mode = Mode::Local;
        c.finishing = true;
        c.clientIn.clear();
        DropUpstream(c);
        return Send(c, c.client, response, false);
    }

    // Routing -----------------------------------------------------------------------------------

    bool Process(Connection& c)
    {
        if (c.mode == Mode::Local) {
            return true; // our own answer is on its way; Finish ends the connection
        }
        switch (c.phase) {
        case Phase::ClientHead:
            return ProcessClientHead(c);
        case Phase::ClientHello:
            return ProcessClientHello(c);
        case Phase::SocksGreeting:
        case Phase::SocksRequest:
            return ProcessSocks(c);
        case Phase::Resolving:
        case Phase::Connecting:
            if (c.client.eof && !c.requestForwarded && c.mode != Mode::Local) {
                return Close(c);
            }
            return true;
        case Phase::ParentHandshake:
            return ProcessParentAnswer(c);
        case Phase::Established:
            return Relay(c);
        }
        return true;
    }

    bool ProcessClientHello(Connection& c)
    {
        const ClientHelloInfo hello = ParseClientHello(c.clientIn);
        if (hello.State == HelloState::Incomplete) {
            return c.client.eof ? Close(c) : true;
        }
        if (hello.State == HelloState::NotTls || !hello.ServerName) {
            Log("Closed a connection on the TLS port without a server name");
            return Close(c);
        }
        c.host = *hello.ServerName;
        c.port = 443;
        c.rule = MatchRule(config, c.host);
        c.mode = c.rule && c.rule->Intercept ? Mode::Intercept : Mode::Tunnel;
        return StartUpstream(c);
    }

    bool ProcessSocks(Connection& c)
    {
        if (c.phase == Phase::SocksGreeting) {
            const SocksGreeting greeting = ParseSocksGreeting(c.clientIn);
            if (greeting.State == SocksState::Incomplete) {
                return c.client.eof ? Close(c) : true;
            }
            if (greeting.State == SocksState::Malformed) {
                return Close(c);
            }
            c.clientIn.erase(0, greeting.Length);
            if (!greeting.OffersNoAuthentication) {
                return Answer(c, std::string{'\x05', '\xff'}); // no acceptable method
            }
            c.client.out += std::string{'\x05', '\x00'};
            c.phase = Phase::SocksRequest;
        }
        const SocksRequest request = ParseSocksRequest(c.clientIn);
        if (request.State == SocksState::Incomplete) {
            return c.client.eof ? Close(c) : FlushSide(c, c.client, false) ? true : Close(c);
        }
        if (request.State == SocksState::Malformed) {
            return Close(c);
        }
        if (request.Refusal) {
            return Answer(c, SocksReplyBytes(*request.Refusal));
        }
        c.clientIn.erase(0, request.Length);
        c.host = request.Destination.Host;
        c.port = request.Destination.Port;
        c.viaSocks = true;
        c.rule = MatchRule(config, c.host);
        c.mode = c.rule && c.rule->Intercept ? Mode::Intercept : Mode::Tunnel;
        return FlushSide(c, c.client, false) ? StartUpstream(c) : Close(c);
    }

    bool ProcessClientHead(Connection& c)
    {
        const HeadParseResult parsed = ParseRequestHead(c.clientIn);
        if (parsed.State == HeadState::Incomplete) {
            return c.client.eof ? Close(c) : true;
        }
        if (parsed.State == HeadState::TooLarge) {
            return Answer(c, SimpleResponse(431, "Request Header Fields Too Large"));
        }
        if (parsed.State == HeadState::Malformed) {
            return Answer(c, SimpleResponse(400, "Bad Request"));
        }
        HttpHead head = parsed.Head;
        std::string rawHead = c.clientIn.substr(0, parsed.Length);
        c.clientIn.erase(0, parsed.Length);
        if (c.kind == ListenerKind::HttpProxy && head.Method == "CONNECT") {
            const std::optional<HostPort> authority = ParseAuthority(head.Target, 443);
            if (!authority || head.Target.find(':') == std::string::npos) {
                return Answer(c, SimpleResponse(400, "Bad Request"));
            }
            c.host = authority->Host;
            c.port = authority->Port;
            c.viaConnect = true;
            c.rule = MatchRule(config, c.host);
            c.mode = c.rule && c.rule->Intercept ? Mode::Intercept : Mode::Tunnel;
            return StartUpstream(c);
        }
        std::optional<HostPort> authority;
        if (c.kind == ListenerKind::HttpProxy) {
            if (head.Target == "/pac" && (head.Method == "GET" || head.Method == "HEAD")) {
                const std::string address =
                    config.ListenAddress + ':' + std::to_string(listeners[static_cast<int>(c.kind)].port);
                const std::string pac = MakePacFile(config, address);
                std::string response = SimpleResponse(200, "OK", "application/x-ns-proxy-autoconfig", pac);
                if (head.Method == "HEAD") {
                    response.resize(response.size() - pac.size());
                }
                return Answer(c, response);
            }
            // Absolute form: "http://host[:port]/path".
            constexpr std::string_view scheme = "http://";
            if (head.Target.size() <= scheme.size() ||
                !Veyra::Common::Ascii::StartsWithIgnoreCase(head.Target, scheme)) {
                return Answer(c, SimpleResponse(400, "Bad Request"));
            }
            const std::string rest = head.Target.substr(scheme.size());
            const std::size_t slash = rest.find_first_of("/?");
            authority = ParseAuthority(std::string_view(rest).substr(0, slash), 80);
            head.Target = slash == std::string::npos ? "/" : rest.substr(slash);
            if (head.Target.front() == '?') {
                head.Target.insert(0, "/");
            }
            if (authority) {
                head.Set("Host", rest.substr(0, slash));
            }
        } else {
            const std::string* host = head.Find("Host");
            if (host) {
                authority = ParseAuthority(*host, 80);
            }
        }
        if (!authority) {
            return Answer(c, SimpleResponse(400, "Bad Request"));
        }
        c.host = authority->Host;
        c.port = authority->Port;
        c.rule = MatchRule(config, c.host);
        if (c.rule && c.rule->Intercept) {
            // The site is reached over TLS: plain HTTP is sent there (to its https address) or
            // served over the TLS upstream, never relayed plain to a TLS port.
            if (!config.HttpToHttps) {
                return Answer(c, RedirectToHttps(c, head));
            }
            if (c.kind == ListenerKind::HttpProxy) {
                head.Remove("Proxy-Connection");
                head.Remove("Proxy-Authorization");
                rawHead = head.SerializeRequest();
            }
            c.clientIn.insert(0, rawHead);
            c.mode = Mode::Intercept;
            c.plainClient = true;
            c.port = 443;
            return StartUpstream(c);
        }
        c.mode = Mode::Http;
        const std::string target = UpstreamTarget(c);
        c.viaParent = UsesParent(target);
        c.parentHost = c.viaParent ? target : std::string();
        c.parentAuthority = c.viaParent ? AuthorityText(target, c.port) : std::string();
        c.pendingHead = RewriteRequest(c, head);
        return StartUpstream(c);
    }

    // A redirect of a plain request to the same address over https: at the hosts mode's TLS
    // listener (its port when that is not 443), else at the name's default port.
    std::string RedirectToHttps(const Connection& c, const HttpHead& head) const
    {
        std::string location = "https://" + (c.host.find(':') != std::string::npos ? '[' + c.host + ']' : c.host);
        if (c.kind == ListenerKind::Http) {
            const std::uint16_t tls = listeners[static_cast<int>(ListenerKind::Https)].port;
            if (tls != 0 && tls != 443) {
                location += ':' + std::to_string(tls);
            }
        }
        location += head.Target.empty() || head.Target.front() != '/' ? "/" + head.Target : head.Target;
        std::string response = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return response;
    }

    // The request head as it goes upstream: one request per connection, the rule's user agent,
    // and identity encoding when scripts are to be injected into the answer.
    std::string RewriteRequest(Connection& c, HttpHead& head)
    {
        c.requestMethod = head.Method;
        c.requestForwarded = true;
        head.Remove("Proxy-Connection");
        head.Remove("Proxy-Authorization");
        head.Remove("Keep-Alive");
        head.Set("Connection", c.keepAlive ? "keep-alive" : "close");
        if (c.rule && c.rule->UserAgent) {
            head.Set("User-Agent", *c.rule->UserAgent);
        }

        if (c.rule && c.rule->InjectScripts && deps.Injection && head.Method == "GET") {
            const std::string* agent = head.Find("User-Agent");
            c.markup = deps.Injection->MarkupFor({c.host, head.Target, agent ? std::string_view(*agent) : "",
                                                  c.mode == Mode::Intercept && !c.plainClient ? "https" : "http"});
            if (!c.markup.empty()) {
                head.Set("Accept-Encoding", "identity");
            }
        }
        if (c.viaParent && c.mode == Mode::Http && config.Parent->Kind == ParentKind::Http) {
            // An HTTP parent takes the request in absolute form, its credentials after the
            // request line.
            head.Target = "http://" + c.parentAuthority + head.Target;
            std::string serialized = head.SerializeRequest();
            serialized.insert(serialized.find("\r\n") + 2, ParentAuthorization());
            return serialized;
        }
        return head.SerializeRequest();
    }

    // Where the connection goes: the rule's upstream or the requested name; the rule's port
    // replaces the requested one.
    std::string UpstreamTarget(Connection& c) const
    {
        if (c.rule && c.rule->UpstreamPort != 0) {
            c.port = c.rule->UpstreamPort;
        }
        return c.rule && c.rule->UpstreamHost ? *c.rule->UpstreamHost : c.host;
    }

    bool StartUpstream(Connection& c)
    {
        if (c.mode == Mode::Intercept && !c.plainClient && !deps.Authority) {
            Log("No root certificate to answer " + c.host + " with");
            return Close(c);
        }
        c.phase = Phase::Resolving;
        c.phaseStart = deps.Now();
        std::string target = UpstreamTarget(c);
        c.viaParent = UsesParent(target);
        if (c.viaParent) {
            c.parentHost = target;
            c.parentAuthority = AuthorityText(target, c.port);
            target = config.Parent->Host;
        }
        if (IsIpLiteral(target)) {
            c.addresses = {target};
            return ConnectNext(c);
        }
        std::weak_ptr<Impl*> weak = self;
        const std::uint64_t id = c.id;
        deps.Resolver->Resolve(target, [weak, id](ResolveResult result) {
            const std::shared_ptr<Impl*> alive = weak.lock();
            if (!alive || !*alive) {
                return;
            }
            Impl& impl = **alive;
            {
                std::lock_guard lock(impl.resolvedMutex);
                impl.resolved.emplace_back(id, std::move(result));
            }
            impl.resolvedPending.store(true);
            impl.Wake();
        });
        return true;
    }

    void DrainResolved()
    {
        if (!resolvedPending.exchange(false)) {
            return;
        }
        std::vector<std::pair<std::uint64_t, ResolveResult>> ready;
        {
            std::lock_guard lock(resolvedMutex);
            ready.swap(resolved);
        }
        for (auto& [id, result] : ready) {
            const auto found = connections.find(id);
            if (found == connections.end() || found->second->phase != Phase::Resolving) {
                continue;
            }
            Connection& c = *found->second;
            if (result.Addresses.empty()) {
                Log(result.Error);
                if (c.viaParent ? FailParent(c, "could not be resolved") : Fail(c, 502, "Bad Gateway")) {
                    Finish(c);
                }
                continue;
            }
            c.addresses = std::move(result.Addresses);
            if (ConnectNext(c)) {
                Finish(c);
            }
        }
    }

    // A connection to ourselves would loop forever (the hosts file points the name at us).
    bool IsOwnListener(const sockaddr_storage& address) const
    {
        for (const Listener& listener : listeners) {
            if (listener.fd < 0) {
                continue;
            }
            sockaddr_storage own{};
            socklen_t length = sizeof own;
            getsockname(listener.fd, reinterpret_cast<sockaddr*>(&own), &length);
            if (own.ss_family != address.ss_family) {
                continue;
            }
            if (address.ss_family == AF_INET) {
                const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
                const auto* b = reinterpret_cast<const sockaddr_in*>(&own);
                const bool anyAddress = b->sin_addr.s_addr == htonl(INADDR_ANY);
                const bool loopback = (ntohl(a->sin_addr.s_addr) >> 24) == 127;
                if (a->sin_port == b->sin_port &&
                    (a->sin_addr.s_addr == b->sin_addr.s_addr || (anyAddress && loopback))) {
                    return true;
                }
            } else {
                const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
                const auto* b = reinterpret_cast<const sockaddr_in6*>(&own);
                if (a->sin6_port == b->sin6_port && std::memcmp(&a->sin6_addr, &b->sin6_addr, 16) == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    bool ConnectNext(Connection& c)
    {
        while (c.addressIndex < c.addresses.size()) {
            sockaddr_storage address;
            socklen_t length = 0;
            const std::string& text = c.addresses[c.addressIndex];
            const std::uint16_t port = c.viaParent ? config.Parent->Port : c.port;
            if (!MakeAddress(text, port, address, length) || IsOwnListener(address)) {
                Log("Refused to connect " + c.host + " to " + text + " (not an upstream address)");
                ++c.addressIndex;
                continue;
            }
            const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                break;
            }
            const int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            c.upstream = Side{};
            c.upstream.fd = fd;
            c.phase = Phase::Connecting;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                return Connected(c);
            }
            if (errno == EINPROGRESS) {
                c.upstream.connecting = true;
                UpdateInterest(c);
                return true;
            }
            close(fd);
            c.upstream = Side{};
            ++c.addressIndex;
        }
        if (c.viaParent) {
            return FailParent(c, "could not be reached");
        }
        return Fail(c, 502, "Bad Gateway");
    }

    std::string ParentText() const { return AuthorityText(config.Parent->Host, config.Parent->Port); }

    // The parent proxy failed the connection: the client hears why, and so does the log.
    bool FailParent(Connection& c, const std::string& what)
    {
        const std::string line = "The parent proxy " + ParentText() + ' ' + what + " (for " + c.host + ')';
        Log(line);
        return Fail(c, 502, "Bad Gateway", line + '\n');
    }

    static std::string AuthorityText(const std::string& host, std::uint16_t port)
    {
        const bool v6 = host.find(':') != std::string::npos;
        return (v6 ? '[' + host + ']' : host) + ':' + std::to_string(port);
    }

    // Whether the connection to `target` goes through the parent proxy.
    bool UsesParent(const std::string& target) const
    {
        return config.Parent && !BypassesParent(*config.Parent, Veyra::Common::Ascii::ToLower(target));
    }

    // The parent's "Proxy-Authorization" header line, or nothing without credentials.
    std::string ParentAuthorization() const
    {
        if (!config.Parent->UserName) {
            return {};
        }
        const std::string pair = *config.Parent->UserName + ':' + config.Parent->Password.value_or(std::string());
        std::string encoded(4 * ((pair.size() + 2) / 3) + 1, '\0');
        const int n =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                            reinterpret_cast<const unsigned char*>(pair.data()), static_cast<int>(pair.size()));
        encoded.resize(static_cast<std::size_t>(std::max(n, 0)));
        return "Proxy-Authorization: Basic " + encoded + "\r\n";
    }

    // The parent's answers: a 2xx to our CONNECT, or SOCKS's success, opens the tunnel; anything
    // else fails the client.
    bool ProcessParentAnswer(Connection& c)
    {
        using Step = Connection::ParentStep;
        const ParentKind kind = config.Parent->Kind;
        if (kind == ParentKind::Http) {
            const HeadParseResult parsed = ParseResponseHead(c.upstreamIn);
            if (parsed.State == HeadState::Incomplete) {
                return ParentAnswerPending(c);
            }
            if (parsed.State != HeadState::Complete) {
                return FailParent(c, "sent a malformed answer");
            }
            if (parsed.Head.Status < 200 || parsed.Head.Status > 299) {
                return FailParent(c, "refused " + c.parentAuthority + ": " + std::to_string(parsed.Head.Status) + ' ' +
                                         EscapedReason(parsed.Head.Reason));
            }
            c.upstreamIn.erase(0, parsed.Length);
            c.parentReady = true;
            return Connected(c);
        }
        const SocksAnswer answer = c.parentStep == Step::SocksMethod     ? ParseSocks5MethodChoice(c.upstreamIn)
                                   : c.parentStep == Step::SocksPassword ? ParseSocks5PasswordStatus(c.upstreamIn)
                                   : kind == ParentKind::Socks5          ? ParseSocks5Reply(c.upstreamIn)
                                                                         : ParseSocks4Reply(c.upstreamIn);
        if (answer.State == SocksState::Incomplete) {
            return ParentAnswerPending(c);
        }
        if (answer.State == SocksState::Malformed) {
            return FailParent(c, "sent a malformed SOCKS answer");
        }
        c.upstreamIn.erase(0, answer.Length);
        if (c.parentStep == Step::SocksMethod) {
            if (answer.Code == 2 && config.Parent->UserName) {
                const std::optional<std::string> login =
                    Socks5PasswordRequest(*config.Parent->UserName, config.Parent->Password.value_or(std::string()));
                if (!login) {
                    return FailParent(c, "cannot be given a user name or password over 255 bytes");
                }
                c.parentStep = Step::SocksPassword;
                c.upstream.out += *login;
                return FlushSide(c, c.upstream, true) ? true : Close(c);
            }
            if (answer.Code != 0) {
                return FailParent(c, config.Parent->UserName
                                         ? "accepts neither no authentication nor a user name and password"
                                         : "asks for authentication, and no user name is set");
            }
            return SendSocksConnect(c);
        }
        if (c.parentStep == Step::SocksPassword) {
            if (answer.Code != 0) {
                return FailParent(c, "refused the user name and password");
            }
            return SendSocksConnect(c);
        }
        const bool granted = kind == ParentKind::Socks5 ? answer.Code == 0 : answer.Code == 90;
        if (!granted) {
            return FailParent(
                c, "refused " + c.parentAuthority + ": " +
                       (kind == ParentKind::Socks5 ? Socks5ReplyText(answer.Code) : Socks4ReplyText(answer.Code)));
        }
        c.parentReady = true;
        return Connected(c);
    }

    bool ParentAnswerPending(Connection& c)
    {
        if (c.upstream.eof) {
            return FailParent(c, "closed the connection before answering");
        }
        return c.client.eof ? Close(c) : true;
    }

    // The SOCKS CONNECT for the connection's target, the name left for the parent to resolve.
    bool SendSocksConnect(Connection& c)
    {
        c.parentStep = Connection::ParentStep::Answer;
        const std::optional<std::string> request =
            config.Parent->Kind == ParentKind::Socks5
                ? Socks5ConnectRequest(c.parentHost, c.port)
                : Socks4ConnectRequest(c.parentHost, c.port, config.Parent->UserName.value_or(std::string()));
        if (!request) {
            return FailParent(c, "cannot be asked for " + c.parentAuthority);
        }
        c.upstream.out += *request;
        return FlushSide(c, c.upstream, true) ? true : Close(c);
    }

    // The parent's reason phrase, fit for a log line and a response body.
    static std::string EscapedReason(std::string_view reason)
    {
        std::string out;
        for (const char ch : reason.substr(0, 120)) {
            const auto byte = static_cast<unsigned char>(ch);
            out += byte < 0x20 || byte >= 0x7f ? '?' : ch;
        }
        return out;
    }

    // Before anything of an upstream answer reached the client: an error status where the
    // client still speaks HTTP to us, else just the end of the connection.
    bool Fail(Connection& c, int status, std::string_view reason, std::string_view detail = {})
    {
        const std::string_view type = detail.empty() ? std::string_view() : "text/plain; charset=utf-8";
        if (c.viaSocks && c.phase != Phase::Established) {
            return Answer(c, SocksReplyBytes(status == 504 ? SocksReply::TtlExpired : SocksReply::HostUnreachable));
        }
        if (c.mode == Mode::Http || (c.viaConnect && c.phase != Phase::Established)) {
            return Answer(c, SimpleResponse(status, reason, type, detail));
        }
        if (c.mode == Mode::Intercept && (c.client.ssl || c.plainClient) && !c.responseStarted) {
            c.finishing = true;
            c.injecting = false;
            DropUpstream(c);
            c.mode = Mode::Local;
            return Send(c, c.client, SimpleResponse(status, reason, type, detail), false) ? true : Close(c);
        }
        return Close(c);
    }

    bool Connected(Connection& c)
    {
        if (c.viaParent && !c.parentReady && (c.mode != Mode::Http || config.Parent->Kind != ParentKind::Http)) {
            // A tunnel through the parent first; the rest follows its answers.
            c.phase = Phase::ParentHandshake;
            c.phaseStart = deps.Now();
            switch (config.Parent->Kind) {
            case ParentKind::Http:
                c.upstream.out += "CONNECT " + c.parentAuthority + " HTTP/1.1\r\nHost: " + c.parentAuthority + "\r\n" +
                                  ParentAuthorization() + "\r\n";
                break;
            case ParentKind::Socks5:
                c.parentStep = Connection::ParentStep::SocksMethod;
                c.upstream.out += Socks5Greeting(config.Parent->UserName.has_value());
                break;
            case ParentKind::Socks4:
                return SendSocksConnect(c);
            }
            return FlushSide(c, c.upstream, true) ? true : Close(c);
        }
        c.phase = Phase::Established;
        c.lastActivity = deps.Now();
        if (c.viaConnect) {
            c.client.out += "HTTP/1.1 200 Connection Established\r\n\r\n";
        } else if (c.viaSocks) {
            c.client.out += SocksReplyBytes(SocksReply::Succeeded);
        }
        if (c.mode == Mode::Intercept) {
            if (!StartTls(c)) {
                return Close(c);
            }
        } else if (c.mode == Mode::Http) {
            c.upstream.out += c.pendingHead;
            c.pendingHead.clear();
        }
        if (!FlushSide(c, c.client, false) || !FlushSide(c, c.upstream, true)) {
            return Close(c);
        }
        return Relay(c);
    }

    bool StartTls(Connection& c)
    {
        if (!c.plainClient) {
            c.client.ssl = tls->NewServer(*deps.Authority, c.host);
            if (!c.client.ssl) {
                Log("The root certificate does not cover " + c.host);
                return false;
            }
            SSL_set_bio(c.client.ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
            SSL_set_accept_state(c.client.ssl);
            // What the client sent so far is the start of its handshake.
            if (!c.clientIn.empty()) {
                BIO_write(SSL_get_rbio(c.client.ssl), c.clientIn.data(), static_cast<int>(c.clientIn.size()));
                c.clientIn.clear();
            }
        }
        const std::string serverName = c.rule->ServerName ? *c.rule->ServerName : c.host;
        // A session resumes only with the upstream, the name and the checking it was made with.
        const std::string& address = c.addressIndex < c.addresses.size() ? c.addresses[c.addressIndex] : c.host;
        c.sessionKey = address + ' ' + std::to_string(c.port) + ' ' + serverName + ' ' +
                       (c.rule->VerifyUpstream ? c.host : std::string("-"));
        c.upstream.ssl = tls->NewUpstream(&c.sessionKey);
        if (!c.upstream.ssl) {
            return false;
        }
        SSL_set_bio(c.upstream.ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
        SSL_set_connect_state(c.upstream.ssl);
        if (!serverName.empty()) {
            SSL_ctrl(c.upstream.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(serverName.c_str()));
        }
        if (c.rule->VerifyUpstream) {
            SSL_set_verify(c.upstream.ssl, SSL_VERIFY_PEER, nullptr);
            // Always the requested name, whatever name was presented.
            if (IsIpLiteral(c.host)) {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.upstream.ssl), c.host.c_str());
            } else {
                SSL_set1_host(c.upstream.ssl, c.host.c_str());
            }
        } else {
            SSL_set_verify(c.upstream.ssl, SSL_VERIFY_NONE, nullptr);
        }
        return (c.plainClient || PumpTls(c, c.client, c.clientIn, false)) && PumpTls(c, c.upstream, c.upstreamIn, true);
    }

    // Relaying -----------------------------------------------------------------------------------

    // Relays what both sides have; a request that waited behind a kept exchange's answer goes
    // next, in a loop rather than recursion.
    bool Relay(Connection& c)
    {
        for (;;) {
            c.nextRequest = false;
            const std::uint64_t id = c.id;
            const bool alive = RelayOnce(c);
            if (!alive || connections.find(id) == connections.end() || !c.nextRequest) {
                return alive;
            }
        }
    }

    bool RelayOnce(Connection& c)
    {
        bool headQueued = false;
        if (c.mode == Mode::Local) {
            return true;
        }
        if (c.mode == Mode::Intercept && !c.plainClient && !c.client.handshakeDone) {
            return c.client.eof ? Close(c) : true;
        }
        if (c.mode == Mode::Intercept && !c.requestForwarded) {
            const HeadParseResult parsed = ParseRequestHead(c.clientIn);
            if (parsed.State == HeadState::Incomplete) {
                return c.client.eof ? Close(c) : true;
            }
            if (parsed.State != HeadState::Complete) {
                return Fail(c, parsed.State == HeadState::TooLarge ? 431 : 400,
                            parsed.State == HeadState::TooLarge ? "Request Header Fields Too Large" : "Bad Request");
            }
            HttpHead head = parsed.Head;
            c.clientIn.erase(0, parsed.Length);
            if (c.upstream.eof || c.upstream.fd < 0) {
                // The upstream ended the kept connection: the client asks again on a new one.
                return Close(c);
            }
            const std::string* length = head.Find("Content-Length");
            const std::string* connection = head.Find("Connection");
            // A plain client's next request may name another site (a proxy client reuses its
            // connection to the proxy for any): it gets a connection of its own.
            c.keepAlive = !c.plainClient && head.Version == "HTTP/1.1" && !head.Find("Transfer-Encoding") &&
                          (!length || *length == "0") && head.Method != "CONNECT" &&
                          !(connection && Veyra::Common::Ascii::EqualsIgnoreCase(*connection, "close"));
            Queue(c.upstream, RewriteRequest(c, head));
            headQueued = true;
        }
        // Client to upstream: bodies and tunnelled bytes pass unchanged; a kept exchange's next
        // request waits for the answer to this one.
        if (!c.clientIn.empty() && c.upstream.fd >= 0 && !c.keepAlive) {
            Queue(c.upstream, c.clientIn);
            c.clientIn.clear();
        }
        if (!FlushQueued(c, c.upstream, true)) {
            return headQueued ? Fail(c, 502, "Bad Gateway") : Close(c);
        }
        if (c.mode == Mode::Tunnel) {
            if (!c.upstreamIn.empty()) {
                if (!Send(c, c.client, c.upstreamIn, false)) {
                    return Close(c);
                }
                c.upstreamIn.clear();
            }
            // Half-closes travel across once everything before them has.
            if (c.client.eof && !c.upstream.shutDown && c.upstream.out.empty()) {
                shutdown(c.upstream.fd, SHUT_WR);
                c.upstream.shutDown = true;
            }
            if (c.upstream.eof && !c.client.shutDown && c.client.out.empty()) {
                shutdown(c.client.fd, SHUT_WR);
                c.client.shutDown = true;
            }
            if (c.client.eof && c.upstream.eof && c.client.out.empty() && c.upstream.out.empty()) {
                return Close(c);
            }
            return true;
        }
        if (!RelayResponse(c)) {
            return false;
        }
        if (!FlushQueued(c, c.client, false)) {
            return Close(c);
        }
        if (c.client.eof && !c.requestForwarded) {
            return Close(c);
        }
        return true;
    }

    // Queues response bytes for the client; RelayOnce passes them on once the response has
    // been taken as far as it goes.
    static bool SendToClient(Connection& c, std::string_view bytes)
    {
        c.responseStarted = true;
        Queue(c.client, bytes);
        return true;
    }

    // The response in Http and Intercept modes: passed through, or held and given the markup.
    bool RelayResponse(Connection& c)
    {
        while (!c.responseHeadDone && !c.upstreamIn.empty()) {
            const HeadParseResult parsed = ParseResponseHead(c.upstreamIn);
            if (parsed.State == HeadState::Incomplete) {
                break;
            }
            if (parsed.State != HeadState::Complete) {
                Log("Malformed response head from the upstream of " + c.host + ": " + parsed.Error);
                return Fail(c, 502, "Bad Gateway");
            }
            HttpHead head = parsed.Head;
            c.upstreamIn.erase(0, parsed.Length);
            if (head.Status < 200 && head.Status != 101) {
                if (!SendToClient(c, head.SerializeResponse())) {
                    return Close(c);
                }
                continue;
            }
            c.responseHeadDone = true;
            c.framing = ResponseBodyFraming(head, c.requestMethod);
            if (head.Status == 101) {
                c.framing = {BodyKind::UntilClose, 0}; // another protocol from here on
            }
            c.bodyLeft = c.framing.Length;
            const std::string* type = head.Find("Content-Type");
            const std::string* encoding = head.Find("Content-Encoding");
            c.injecting =
                !c.markup.empty() && head.Status == 200 && type && IsHtmlContentType(*type) &&
                (!encoding || Veyra::Common::Ascii::EqualsIgnoreCase(*encoding, "identity")) &&
                c.framing.Kind != BodyKind::None &&
                (c.framing.Kind != BodyKind::Length || c.framing.Length <= config.Limits.MaxInjectedBodyBytes);
            const std::string* upstreamConnection = head.Find("Connection");
            if (head.Status == 101 || c.framing.Kind == BodyKind::UntilClose ||
                (upstreamConnection && Veyra::Common::Ascii::EqualsIgnoreCase(*upstreamConnection, "close")) ||
                head.Version != "HTTP/1.1") {
                c.keepAlive = false;
            }
            head.Remove("Keep-Alive");
            if (head.Status != 101) {
                head.Set("Connection", c.keepAlive ? "keep-alive" : "close");
            }
            c.responseHead = std::move(head);
            if (!c.injecting) {
                if (!SendToClient(c, c.responseHead.SerializeResponse())) {
                    return Close(c);
                }
                if (c.framing.Kind == BodyKind::None) {
                    return EndResponse(c);
                }
            }
        }
        if (!c.responseHeadDone) {
            if (c.upstream.eof) {
                return Fail(c, 502, "Bad Gateway");
            }
            return true;
        }
        if (c.injecting) {
            c.heldRaw += c.upstreamIn;
            c.upstreamIn.clear();
            bool complete = false;
            std::string body;
            bool valid = true;
            switch (c.framing.Kind) {
            case BodyKind::Length:
                if (c.heldRaw.size() >= c.framing.Length) {
                    complete = true;
                    body = c.heldRaw.substr(0, c.framing.Length);
                }
                break;
            case BodyKind::Chunked:
                c.heldScanned += c.chunked.Feed(std::string_view(c.heldRaw).substr(c.heldScanned), c.decoded);
                if (c.chunked.Current() == ChunkedDecoder::State::Done) {
                    complete = true;
                    body = std::move(c.decoded);
                } else if (c.chunked.Current() == ChunkedDecoder::State::Error) {
                    valid = false;
                }
                break;
            default:
                if (c.upstream.eof) {
                    complete = true;
                    body = c.heldRaw;
                }
                break;
            }
            // The body's own size counts; the chunk framing around it only within reason.
            const std::size_t limit = config.Limits.MaxInjectedBodyBytes;
            const std::size_t held =
                complete ? body.size() : (c.framing.Kind == BodyKind::Chunked ? c.decoded.size() : c.heldRaw.size());
            const bool tooLarge = held > limit || c.heldRaw.size() > 4 * limit + 4096;
            if (valid && complete && !tooLarge) {
                InsertWithPolicies(c, body);
                c.responseHead.Remove("Transfer-Encoding");
                c.responseHead.Set("Content-Length", std::to_string(body.size()));
                c.injecting = false;
                c.heldRaw.clear();
                if (!SendToClient(c, c.responseHead.SerializeResponse() + body)) {
                    return Close(c);
                }
                return EndResponse(c);
            }
            if (!valid || tooLarge || (c.upstream.eof && !complete)) {
                // Give the body back as it came.
                c.injecting = false;
                std::string raw = std::move(c.heldRaw);
                c.heldRaw.clear();
                if (!SendToClient(c, c.responseHead.SerializeResponse())) {
                    return Close(c);
                }
                bool ended = false;
                if (!PassBody(c, raw, ended)) {
                    return Close(c);
                }
                if (ended) {
                    return EndResponse(c);
                }
            } else {
                return true;
            }
        }
        if (!c.upstreamIn.empty()) {
            bool ended = false;
            if (!PassBody(c, c.upstreamIn, ended)) {
                return Close(c);
            }
            c.upstreamIn.clear();
            ReleaseSpare(c.upstreamIn);
            if (ended) {
                return EndResponse(c);
            }
        }
        if (c.upstream.eof) {
            return EndResponse(c);
        }
        return true;
    }

    // Sends body bytes of a passed-through response unchanged, up to the end of the body; what
    // follows it is dropped (one request per connection). `ended` tells whether the body is
    // complete. Chunking the proxy cannot follow is passed on until the upstream closes.
    bool PassBody(Connection& c, std::string_view bytes, bool& ended)
    {
        std::size_t take = bytes.size();
        switch (c.framing.Kind) {
        case BodyKind::None:
            take = 0;
            ended = true;
            break;
        case BodyKind::Length:
            take = static_cast<std::size_t>(std::min<std::uint64_t>(take, c.bodyLeft));
            c.bodyLeft -= take;
            ended = c.bodyLeft == 0;
            break;
        case BodyKind::Chunked: {
            std::string ignored;
            take = c.passChunked.Feed(bytes, ignored);
            if (c.passChunked.Current() == ChunkedDecoder::State::Error) {
                c.framing.Kind = BodyKind::UntilClose;
                take = bytes.size();
            }
            ended = c.passChunked.Current() == ChunkedDecoder::State::Done;
            break;
        }
        case BodyKind::UntilClose:
            ended = false;
            break;
        }
        return SendToClient(c, bytes.substr(0, take));
    }

    bool EndResponse(Connection& c)
    {
        if (c.keepAlive && c.mode == Mode::Intercept && c.upstreamIn.empty() && !c.upstream.eof && !c.client.eof) {
            // Both connections stay for the client's next request.
            c.keepAlive = false;
            c.requestForwarded = false;
            c.requestMethod.clear();
            c.markup.clear();
            c.responseHeadDone = false;
            c.responseStarted = false;
            c.injecting = false;
            c.responseHead = HttpHead{};
            c.framing = BodyFraming{};
            c.heldRaw.clear();
            c.heldScanned = 0;
            c.chunked = ChunkedDecoder{};
            c.bodyLeft = 0;
            c.passChunked = ChunkedDecoder{};
            c.decoded.clear();
            c.nextRequest = !c.clientIn.empty();
            return true;
        }
        c.finishing = true;
        c.mode = Mode::Local;
        DropUpstream(c);
        return true;
    }

    // Time-outs -----------------------------------------------------------------------------------

    void Sweep()
    {
        const Clock::time_point now = deps.Now();
        // Not after every event: a loop with many connections would look at all of them each time.
        if (now >= lastSweep && now - lastSweep < SweepInterval) {
            return;
        }
        lastSweep = now;
        std::vector<std::uint64_t> expired;
        for (const auto& [id, connection] : connections) {
            const Connection& c = *connection;
            bool late = false;
            switch (c.phase) {
            case Phase::ClientHead:
            case Phase::ClientHello:
            case Phase::SocksGreeting:
            case Phase::SocksRequest:
                late = now - c.created > config.Limits.HandshakeTimeout;
                break;
            case Phase::Resolving:
            case Phase::Connecting:
            case Phase::ParentHandshake:
                late = now - c.phaseStart > config.Limits.ConnectTimeout;
                break;
            case Phase::Established:
                late = now - c.lastActivity > config.Limits.IdleTimeout;
                break;
            }
            if (late) {
                expired.push_back(id);
            }
        }
        for (std::uint64_t id : expired) {
            const auto found = connections.find(id);
            if (found == connections.end()) {
                continue;
            }
            Connection& c = *found->second;
            if (c.phase == Phase::Resolving || c.phase == Phase::Connecting || c.phase == Phase::ParentHandshake) {
                Log("Connecting to the upstream of " + c.host + " timed out");
                if (Fail(c, 504, "Gateway Timeout")) {
                    c.phase = Phase::Established;
                    c.lastActivity = now;
                    Finish(c);
                }
            } else {
                Close(c);
            }
        }
    }
};

ProxyServer::ProxyServer(ProxyConfig config, ProxyDependencies dependencies)
    : impl_(std::make_unique<Impl>(*this, std::move(config), std::move(dependencies)))
{
}

ProxyServer::~ProxyServer() = default;

std::string ProxyServer::Listen()
{
    return impl_->Listen();
}

void ProxyServer::AdoptListener(ListenerKind kind, int fd)
{
    impl_->AdoptListener(kind, fd);
}

std::uint16_t ProxyServer::Port(ListenerKind kind) const
{
    return impl_->listeners[static_cast<int>(kind)].port;
}

void ProxyServer::Run()
{
    // The TLS work of many connections spreads over loops of their own, each taking connections
    // from the same listeners; the first loop runs on this thread. Handshakes keep a core busy
    // for a while each (more so with a client that picks P-384), and a busy machine gives each
    // thread its share, so one per core this process may run on, up to sixteen.
    std::size_t count = impl_->config.Limits.Workers;
    if (count == 0) {
        count = std::clamp<std::size_t>(Veyra::Common::UsableProcessorCount(), 1, 16);
    }
    {
        std::lock_guard lock(workersMutex_);
        impl_->sharesListeners = count > 1;
        for (std::size_t i = 1; i < count && !impl_->stopping.load(); ++i) {
            auto worker = std::make_unique<Impl>(*this, impl_->config, impl_->deps, impl_->tls);
            worker->policyHosts = impl_->policyHosts;
            worker->sharesListeners = true;
            for (int kind = 0; kind < 4; ++kind) {
                if (impl_->listeners[kind].fd >= 0) {
                    worker->ShareListener(static_cast<ListenerKind>(kind), impl_->listeners[kind]);
                }
            }
            workers_.push_back(std::move(worker));
        }
    }
    std::vector<std::thread> threads;
    for (const std::unique_ptr<Impl>& worker : workers_) {
        threads.emplace_back([raw = worker.get()] { raw->Run(); });
    }
    impl_->Run();
    for (const std::unique_ptr<Impl>& worker : workers_) {
        worker->stopping = true;
        worker->Wake();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::lock_guard lock(workersMutex_);
    workers_.clear();
}

void ProxyServer::Stop()
{
    impl_->stopping = true;
    impl_->Wake();
    std::lock_guard lock(workersMutex_);
    for (const std::unique_ptr<Impl>& worker : workers_) {
        worker->stopping = true;
        worker->Wake();
    }
}

void ProxyServer::Wake()
{
    impl_->Wake();
    std::lock_guard lock(workersMutex_);
    for (const std::unique_ptr<Impl>& worker : workers_) {
        worker->Wake();
    }
}

} // namespace Veyra::Zentrix::Accelerator

#include "line/sip/agent.h"

#include <re.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace sipline {

namespace {

// Transaction, transport and session table sizes (powers of two): a line carries a few calls.
constexpr std::uint32_t kTableSize = 32;
constexpr std::uint32_t kRegisterExpires = 3600; // seconds
// Shutdown waits this long for the answers to our last BYE, CANCEL and unREGISTER.
constexpr std::uint64_t kShutdownLimitMs = 4000;
constexpr char kSdpType[] = "application/sdp";
constexpr char kAllow[] = "Allow: INVITE, ACK, CANCEL, BYE, UPDATE\r\n";

std::once_flag libreOnce;

std::string text(const pl& p)
{
    return p.p ? std::string(p.p, p.l) : std::string();
}

std::string_view body(const sip_msg* msg)
{
    if (!msg || !msg->mb)
        return {};
    return {reinterpret_cast<const char*>(mbuf_buf(msg->mb)), mbuf_get_left(msg->mb)};
}

mbuf* toMbuf(const std::string& text)
{
    mbuf* mb = mbuf_alloc(text.size() + 1);
    if (mb) {
        mbuf_write_mem(mb, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        mb->pos = 0;
    }
    return mb;
}

CallEnd plainEnd(CallEndKind kind, std::string what)
{
    CallEnd end;
    end.kind = kind;
    end.text = std::move(what);
    return end;
}

// The address of ours that the server's packets reach: the source the kernel picks for it.
// Resolving the host may take a moment; it runs on the SIP thread, never on the caller's.
std::string localAddressFor(const std::string& host)
{
    std::string name = host;
    if (name.size() > 2 && name.front() == '[')
        name = name.substr(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), "5060", &hints, &found) != 0 || !found)
        return {};
    std::string address;
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        char buffer[INET6_ADDRSTRLEN] = {};
        const void* raw = local.ss_family == AF_INET6
                              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
        if (inet_ntop(local.ss_family, raw, buffer, sizeof buffer))
            address = buffer;
    }
    if (fd >= 0)
        close(fd);
    freeaddrinfo(found);
    return address;
}

} // namespace

// Everything below runs on the SIP thread, except post() and the constructor and destructor.
class Agent::Stack
{
public:
    Stack(Account account, AgentEvents events) : account_(std::move(account)), events_(std::move(events))
    {
        thread_ = std::thread([this] { run(); });
    }

    ~Stack()
    {
        post([this] { shutdown(); });
        thread_.join();
    }

    // Queues a command for the SIP thread and wakes it through the stack's message queue.
    void post(std::function<void()> command)
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
        if (queue_)
            mqueue_push(queue_, 0, nullptr);
    }

    // Checks the number here, on the caller's thread, so that a refused one has no event.
    CallId dial(CallRequest request)
    {
        auto uri = callUri(account_, request.number);
        if (!uri)
            return 0;
        const CallId id = ++lastId_;
        post([this, id, request = std::move(request), uri = std::move(*uri)]() mutable {
            startCall(id, std::move(request), std::move(uri));
        });
        return id;
    }

    void startCall(CallId id, CallRequest request, std::string uri);
    void hangUp(CallId id);

private:
    struct Call {
        Stack* stack = nullptr;
        CallId id = 0;
        CallRequest request;
        std::string uri;
        sipsess* sess = nullptr;
        Origin origin;
        std::string localSdp;
        bool ringing = false;
        bool answered = false;
        bool inT38 = false;
        std::optional<T38Decision> t38; // the decision on the offer being answered
        std::optional<CallEnd> failure; // set when we end an answered call ourselves
    };

    void run();
    bool setUp();
    void drain();
    void shutdown();
    void connect(Call& call);
    void finish(Call& call, const CallEnd& end);
    void reap();
    Call* findCall(const sip_msg* msg);
    void registerAccount();

    static void onQueue(int, void*, void* arg) { static_cast<Stack*>(arg)->drain(); }
    static void onExit(void*) { re_cancel(); }
    static void onShutdownLimit(void*) { re_cancel(); }
    static void onReap(void* arg) { static_cast<Stack*>(arg)->reap(); }
    static bool onRequest(const sip_msg* msg, void* arg);
    static int onAuth(char** user, char** password, const char* realm, void* arg);
    static int onOffer(mbuf** descp, const sip_msg* msg, void* arg);
    static int onAnswer(const sip_msg* msg, void* arg);
    static void onProgress(const sip_msg* msg, void* arg); // early media is ignored
    static void onEstablished(const sip_msg* msg, void* arg);
    static void onClose(int err, const sip_msg* msg, void* arg);
    static void onRegister(int err, const sip_msg* msg, void* arg);

    const Account account_;
    const AgentEvents events_;
    std::thread thread_;
    std::atomic<CallId> lastId_{0};

    std::mutex mutex_; // guards commands_ and queue_
    std::deque<std::function<void()>> commands_;
    mqueue* queue_ = nullptr;

    // SIP thread only.
    struct sip* sip_ = nullptr;
    sipsess_sock* sessions_ = nullptr;
    sip_lsnr* listener_ = nullptr;
    sipreg* registration_ = nullptr;
    dnsc* dns_ = nullptr;
    tls* tls_ = nullptr;
    tmr shutdownTimer_{};
    tmr reapTimer_{};
    std::string localAddress_;
    std::string setUpError_;
    bool registered_ = false;
    bool stopping_ = false;
    std::map<CallId, std::unique_ptr<Call>> calls_;
    std::vector<std::unique_ptr<Call>> ended_; // freed outside the stack's handlers
    std::vector<CallId> held_;                 // waiting for the registration
    std::mt19937_64 random_{std::random_device{}()};
};

void Agent::Stack::run()
{
    std::call_once(libreOnce, [] { libre_init(); });
    re_thread_init(); // this thread's own poll loop and timers
    tmr_init(&shutdownTimer_);
    tmr_init(&reapTimer_);
    {
        std::lock_guard lock(mutex_);
        mqueue_alloc(&queue_, onQueue, this);
        if (!commands_.empty())
            mqueue_push(queue_, 0, nullptr);
    }
    if (!setUp())
        setUpError_ = setUpError_.empty() ? "the SIP line could not be opened" : setUpError_;
    else if (account_.registerFirst)
        registerAccount();
    else
        registered_ = true;
    re_main(nullptr);

    tmr_cancel(&shutdownTimer_);
    tmr_cancel(&reapTimer_);
    calls_.clear();
    ended_.clear();
    {
        std::lock_guard lock(mutex_);
        queue_ = static_cast<mqueue*>(mem_deref(queue_));
        commands_.clear();
    }
    if (sip_)
        sip_close(sip_, true);
    mem_deref(sip_);
    mem_deref(dns_);
    mem_deref(tls_);
    re_thread_close();
}

bool Agent::Stack::setUp()
{
    localAddress_ = localAddressFor(account_.host);
    if (localAddress_.empty()) {
        setUpError_ = "the SIP server's address could not be found";
        return false;
    }
    sa dnsServers[4];
    std::uint32_t dnsCount = 4;
    char domain[64] = {};
    if (dns_srv_get(domain, sizeof domain, dnsServers, &dnsCount) == 0 && dnsCount > 0)
        dnsc_alloc(&dns_, nullptr, dnsServers, dnsCount);
    if (sip_alloc(&sip_, dns_, kTableSize, kTableSize, kTableSize, "Telvane", onExit, this) != 0)
        return false;
    sa local{};
    if (sa_set_str(&local, localAddress_.c_str(), 0) != 0)
        return false;
    int err = 0;
    switch (account_.transport) {
    case Transport::udp: err = sip_transp_add(sip_, SIP_TRANSP_UDP, &local); break;
    case Transport::tcp: err = sip_transp_add(sip_, SIP_TRANSP_TCP, &local); break;
    case Transport::tls:
        err = tls_alloc(&tls_, TLS_METHOD_SSLV23, nullptr, nullptr);
        // The system's certificate authorities vouch for the server.
        err = err ? err : tls_add_ca(tls_, "/etc/ssl/certs/ca-certificates.crt");
        err = err ? err : sip_transp_add(sip_, SIP_TRANSP_TLS, &local, tls_);
        break;
    }
    if (err != 0) {
        setUpError_ = "the SIP transport could not be opened";
        return false;
    }
    // Ours first: UPDATE and refused re-INVITEs are answered here, the rest by the sessions.
    return sip_listen(&listener_, sip_, true, onRequest, this) == 0
           && sipsess_listen(&sessions_, sip_, kTableSize, nullptr, nullptr) == 0;
}

void Agent::Stack::drain()
{
    for (;;) {
        std::function<void()> command;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty())
                return;
            command = std::move(commands_.front());
            commands_.pop_front();
        }
        command();
    }
}

void Agent::Stack::registerAccount()
{
    const std::string server = serverUri(account_);
    const std::string aor = accountUri(account_);
    const std::string contactUser = account_.user.empty() ? "telvane" : account_.user;
    const int err =
        sipreg_register(&registration_, sip_, server.c_str(), aor.c_str(), nullptr, aor.c_str(), kRegisterExpires,
                        contactUser.c_str(), nullptr, 0, 0, onAuth, this, false, onRegister, this, nullptr, nullptr);
    if (err != 0) {
        setUpError_ = "the REGISTER request could not be sent";
        registered_ = true; // nothing to wait for: the held calls fail at once
    }
}

void Agent::Stack::onRegister(int err, const sip_msg* msg, void* arg)
{
    auto* self = static_cast<Stack*>(arg);
    if (self->registered_ || self->stopping_)
        return; // the refreshes that follow
    if (msg && msg->scode < 200)
        return;
    const bool ok = !err && msg && msg->scode < 300;
    CallEnd why;
    if (!ok) {
        why = msg ? endFromResponse(msg->scode, text(msg->reason))
                  : plainEnd(CallEndKind::failed, "the SIP server did not answer the REGISTER");
        if (why.kind != CallEndKind::refusedAccount && why.kind != CallEndKind::failed)
            why.kind = CallEndKind::failed;
        why.text = "registration refused: " + why.text;
        self->registration_ = static_cast<sipreg*>(mem_deref(self->registration_));
        self->setUpError_ = why.text;
    }
    self->registered_ = true;
    if (self->events_.registered)
        self->events_.registered(ok, why);
    std::vector<CallId> held;
    held.swap(self->held_);
    for (const CallId id : held) {
        const auto found = self->calls_.find(id);
        if (found == self->calls_.end())
            continue;
        if (ok)
            self->connect(*found->second);
        else
            self->finish(*found->second, why);
    }
}

void Agent::Stack::startCall(CallId id, CallRequest request, std::string uri)
{
    auto call = std::make_unique<Call>();
    call->stack = this;
    call->id = id;
    call->request = std::move(request);
    call->uri = std::move(uri);
    Call& ref = *call;
    calls_[id] = std::move(call);
    if (stopping_)
        finish(ref, plainEnd(CallEndKind::cancelled, "the SIP line was closed"));
    else if (!registered_)
        held_.push_back(id);
    else
        connect(ref);
}

void Agent::Stack::connect(Call& call)
{
    if (!setUpError_.empty() || !sip_) {
        const bool refused = registration_ == nullptr && account_.registerFirst && !setUpError_.empty()
                             && setUpError_.starts_with("registration refused");
        finish(call, plainEnd(refused ? CallEndKind::refusedAccount : CallEndKind::failed,
                              setUpError_.empty() ? "the SIP line could not be opened" : setUpError_));
        return;
    }
    call.origin = Origin{localAddress_, random_() >> 12, 1};
    call.localSdp = writeAudioOffer(call.origin, call.request.rtpPort, call.request.codec);
    const std::string from = accountUri(account_);
    const std::string contactUser = account_.user.empty() ? "telvane" : account_.user;
    mbuf* offer = toMbuf(call.localSdp);
    const int err = sipsess_connect(&call.sess, sessions_, call.uri.c_str(), nullptr, from.c_str(), contactUser.c_str(),
                                    nullptr, 0, kSdpType, offer, onAuth, this, false, onOffer, onAnswer, onProgress,
                                    onEstablished, nullptr, nullptr, onClose, &call, "%s", kAllow);
    mem_deref(offer);
    if (err != 0) {
        char buffer[128];
        finish(call, plainEnd(CallEndKind::failed,
                              std::string("the INVITE could not be sent: ") + str_error(err, buffer, sizeof buffer)));
    }
}

void Agent::Stack::hangUp(CallId id)
{
    const auto found = calls_.find(id);
    if (found == calls_.end())
        return;
    Call& call = *found->second;
    finish(call, call.answered ? plainEnd(CallEndKind::hungUp, "the call ended")
                               : plainEnd(CallEndKind::cancelled, "the call was cancelled"));
}

// Ends the call once: the session goes (BYE when answered, CANCEL when not, nothing when the far
// end ended it), the event goes out, and the record is freed after the current handler returns.
void Agent::Stack::finish(Call& call, const CallEnd& end)
{
    const auto found = calls_.find(call.id);
    if (found == calls_.end())
        return;
    std::unique_ptr<Call> owned = std::move(found->second);
    calls_.erase(found);
    owned->sess = static_cast<sipsess*>(mem_deref(owned->sess));
    if (events_.ended)
        events_.ended(owned->id, end);
    ended_.push_back(std::move(owned));
    tmr_start(&reapTimer_, 0, onReap, this);
}

void Agent::Stack::reap()
{
    ended_.clear();
}

void Agent::Stack::shutdown()
{
    stopping_ = true;
    std::vector<Call*> open;
    for (auto& [id, call] : calls_)
        open.push_back(call.get());
    for (Call* call : open)
        hangUp(call->id);
    registration_ = static_cast<sipreg*>(mem_deref(registration_)); // unREGISTER
    listener_ = static_cast<sip_lsnr*>(mem_deref(listener_));
    sessions_ = static_cast<sipsess_sock*>(mem_deref(sessions_));
    tmr_start(&shutdownTimer_, kShutdownLimitMs, onShutdownLimit, this);
    if (sip_) {
        // Waits for the open transactions, then onExit ends the loop; the stack keeps one
        // reference for us, dropped after the loop.
        sip_close(sip_, false);
    } else {
        re_cancel();
    }
}

Agent::Stack::Call* Agent::Stack::findCall(const sip_msg* msg)
{
    for (auto& [id, call] : calls_)
        if (call->sess && sip_dialog_cmp(sipsess_dialog(call->sess), msg))
            return call.get();
    return nullptr;
}

// Requests inside our calls that the session layer would not answer as we want: UPDATE (a
// session-timer refresh, answered with the media as they are) and offers we refuse with 488.
bool Agent::Stack::onRequest(const sip_msg* msg, void* arg)
{
    auto* self = static_cast<Stack*>(arg);
    const bool invite = pl_strcmp(&msg->met, "INVITE") == 0;
    const bool update = pl_strcmp(&msg->met, "UPDATE") == 0;
    if ((!invite && !update) || !pl_isset(&msg->to.tag))
        return false;
    Call* call = self->findCall(msg);
    if (!call) {
        if (update)
            (void)sip_treply(nullptr, self->sip_, msg, 481, "Call/Transaction Does Not Exist");
        return update;
    }
    const std::string_view offerText = body(msg);
    const auto offer = readMedia(offerText);
    const OfferKind kind = offerText.empty() ? OfferKind::refresh : classifyOffer(offer, call->inT38);
    call->t38.reset();
    bool refuse = kind == OfferKind::unsupported;
    if (kind == OfferKind::toT38) {
        if (update || !call->answered)
            refuse = true; // a switch of media comes by re-INVITE once the call is up
        else {
            const auto t38 = findT38(offer);
            call->t38 = self->events_.t38Offered && t38 ? self->events_.t38Offered(call->id, *t38) : T38Decision{};
            refuse = !call->t38->accept || call->t38->udptlPort == 0;
        }
    }
    if (invite && !refuse)
        return false; // the session layer answers, with onOffer's SDP
    if (!sip_dialog_rseq_valid(sipsess_dialog(call->sess), msg)) {
        (void)sip_treply(nullptr, self->sip_, msg, 500, "Server Internal Error");
        return true;
    }
    if (refuse) {
        (void)sip_treply(nullptr, self->sip_, msg, 488, "Not Acceptable Here");
        return true;
    }
    // RFC 3311: the 2xx to UPDATE carries a Contact; with an offer, our media as they are.
    sip_contact contact{};
    const std::string contactUser = self->account_.user.empty() ? "telvane" : self->account_.user;
    sip_contact_set(&contact, contactUser.c_str(), &msg->dst, msg->tp);
    const bool withSdp = !offerText.empty();
    (void)sip_treplyf(nullptr, nullptr, self->sip_, msg, false, 200, "OK", "%H%s%s%sContent-Length: %zu\r\n\r\n%s",
                      sip_contact_print, &contact, withSdp ? "Content-Type: " : "", withSdp ? kSdpType : "",
                      withSdp ? "\r\n" : "", withSdp ? call->localSdp.size() : std::size_t{0},
                      withSdp ? call->localSdp.c_str() : "");
    return true;
}

// The digest's user and password (RFC 2617/7616 MD5, with or without qop): the stack computes
// the answer and never prints the password. Without both there is nothing to answer with.
int Agent::Stack::onAuth(char** user, char** password, const char* realm, void* arg)
{
    (void)realm;
    const auto* self = static_cast<const Stack*>(arg);
    if (self->account_.user.empty() || self->account_.password.empty())
        return EAUTH;
    return str_dup(user, self->account_.user.c_str()) || str_dup(password, self->account_.password.c_str());
}

// An offer inside the call that onRequest let through: a refresh gets our media as they are, an
// accepted switch to T.38 our T.38 answer. An INVITE without SDP gets our media as an offer.
int Agent::Stack::onOffer(mbuf** descp, const sip_msg* msg, void* arg)
{
    auto* call = static_cast<Call*>(arg);
    const auto offer = readMedia(body(msg));
    if (call->t38 && call->t38->accept) {
        const auto t38 = findT38(offer);
        if (!t38)
            return EPROTO;
        ++call->origin.version;
        call->localSdp =
            writeT38Answer(call->origin, offer, call->t38->udptlPort, t38::answer(t38->params, t38::localParams()));
        call->inT38 = true;
        call->t38.reset();
    }
    *descp = toMbuf(call->localSdp);
    return *descp ? 0 : ENOMEM;
}

// The far end's answer: to our INVITE (in its 200) or to our offer in a 200 to its offerless
// re-INVITE (in the ACK). Only the first counts; a later one keeps the media as they are.
int Agent::Stack::onAnswer(const sip_msg* msg, void* arg)
{
    auto* call = static_cast<Call*>(arg);
    if (call->answered)
        return 0;
    const auto audio = findAudio(readMedia(body(msg)));
    if (!audio) {
        call->failure = plainEnd(CallEndKind::refusedMedia, "the far end answered without PCMU or PCMA audio");
        return EPROTO; // the stack ACKs and sends BYE
    }
    call->request.codec = audio->codec;
    call->answered = true;
    if (call->stack->events_.answered)
        call->stack->events_.answered(call->id, *audio);
    return 0;
}

void Agent::Stack::onProgress(const sip_msg* msg, void* arg)
{
    auto* call = static_cast<Call*>(arg);
    if (call->ringing || msg == nullptr || msg->scode <= 100)
        return;
    call->ringing = true;
    if (call->stack->events_.ringing)
        call->stack->events_.ringing(call->id);
}

void Agent::Stack::onEstablished(const sip_msg* msg, void* arg)
{
    (void)msg;
    (void)arg; // reported from onAnswer, which has the media
}

void Agent::Stack::onClose(int err, const sip_msg* msg, void* arg)
{
    auto* call = static_cast<Call*>(arg);
    Stack* self = call->stack;
    CallEnd end;
    if (call->failure)
        end = *call->failure;
    else if (msg && msg->scode >= 300)
        end = endFromResponse(msg->scode, text(msg->reason));
    else if (err == ECONNRESET)
        end = plainEnd(CallEndKind::hungUp, "the far end hung up");
    else if (err == ETIMEDOUT)
        end = plainEnd(CallEndKind::failed, "the SIP server did not answer");
    else if (err) {
        char buffer[128];
        end = plainEnd(CallEndKind::failed, std::string("the call failed: ") + str_error(err, buffer, sizeof buffer));
    } else
        end = plainEnd(CallEndKind::hungUp, "the call ended");
    self->finish(*call, end);
}

Agent::Agent(Account account, AgentEvents events)
    : stack_(std::make_unique<Stack>(std::move(account), std::move(events)))
{}

Agent::~Agent() = default;

CallId Agent::call(CallRequest request)
{
    return stack_->dial(std::move(request));
}

void Agent::hangUp(CallId id)
{
    Stack* stack = stack_.get();
    stack->post([stack, id] { stack->hangUp(id); });
}

} // namespace sipline

/*
 * Runs one HTTP or HTTPS download per Transfer on a thread of its own, driving a libcurl easy
 * handle through a multi handle so its wait can be woken. The body callback appends to received_
 * under lock_, which the program thread drains with waiting() and take(); cancel() sets
 * cancelled_, checked by both callbacks and the run loop. At the end run() sorts the outcome into
 * a TransferError, passes the whole body to finished_ on success, and sets done_ last.
 */
#include "transfer.h"

#include <curl/curl.h>

#include <cstring>
#include <vector>

#include "host_map.h"

namespace kestrova {
namespace {

bool httpAddress(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return true;  // no scheme: http
    std::string name = url.substr(0, scheme);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name == "http" || name == "https";
}

long statusOf(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

void initialiseTransfers() {
    // A function-local static runs curl_global_init once even when several threads arrive
    // together; a failure is not retried.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

Transfer::Transfer(std::string url, std::function<void(const std::string&)> finished)
    : url_(std::move(url)), finished_(std::move(finished)) {
    initialiseTransfers();
    multi_ = curl_multi_init();
    // The thread starts only after multi_ is assigned, since run() reads it at once.
    thread_ = std::thread([this] { run(); });
}

Transfer::~Transfer() {
    // The thread must have left before the multi handle it polls is cleaned up.
    cancel();
    join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void Transfer::cancel() {
    cancelled_ = true;
    // Wakes curl_multi_poll in run(), so the loop sees cancelled_ at once rather than after its
    // one-second wait.
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void Transfer::join() {
    if (thread_.joinable()) thread_.join();
}

size_t Transfer::take(uint8_t* out, size_t max) {
    std::lock_guard<std::mutex> hold(lock_);
    // Hands over at most max bytes from the front and keeps the rest for the next call; 0 when
    // nothing waits.
    size_t count = std::min(max, received_.size());
    std::memcpy(out, received_.data(), count);
    received_.erase(0, count);
    return count;
}

size_t Transfer::waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return received_.size();
}

// The blank line ends a reply's headers: a 2xx reply counts as connected from there.
size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t bytes = size * count;
    // Returning fewer bytes than given makes libcurl abort the transfer.
    if (t->cancelled_) return 0;
    bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    // Each reply, redirects included, ends its headers with a blank line, so here connected_
    // follows only a reply whose status is 2xx.
    long status = blank ? statusOf(static_cast<CURL*>(t->easy_)) : 0;
    if (status >= 200 && status < 300) t->connected_ = true;
    return bytes;
}

size_t Transfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t bytes = size * count;
    if (t->cancelled_) return 0;
    // The body is counted as it arrives, so an oversized one is stopped even without an announced
    // size; the TooLarge recorded here outranks libcurl's write error in run().
    if (t->total_ + bytes > kLargestBody) {
        t->error_ = TransferError::TooLarge;
        return 0;
    }
    t->total_ += bytes;
    std::lock_guard<std::mutex> hold(t->lock_);
    t->received_.append(data, bytes);
    // whole_ keeps a copy only when a finished_ callback will want it, since take() empties
    // received_.
    if (t->finished_) t->whole_.append(data, bytes);
    return bytes;
}

void Transfer::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    CURL* easy = curl_easy_init();
    if (!multi || !easy || !httpAddress(url_)) {
        error_ = !multi || !easy ? TransferError::Connection : TransferError::Address;
        if (easy) curl_easy_cleanup(easy);
        done_ = true;
        return;
    }
    easy_ = easy;
    curl_slist* rules = nullptr;
    for (const std::string& rule : hostMapRules()) rules = curl_slist_append(rules, rule.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMostRedirects);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kLargestBody));
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);  // a reply of 400 or more fails before its body
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // A rate below one byte a second for kStallSeconds ends the transfer as a timeout.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kLongestSeconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kestrova");
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, rules);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_multi_add_handle(multi, easy);

    int running = 1;
    // perform advances the transfer; poll then waits up to a second for activity or for the wakeup
    // from cancel().
    while (running && !cancelled_) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    long status = statusOf(easy);

    // Order matters: a cancel outranks everything, then an error a callback recorded, and only
    // then libcurl's result and the HTTP status.
    TransferError error = error_;
    if (cancelled_) error = TransferError::Cancelled;
    else if (error != TransferError::None) {
    } else if (result == CURLE_OK && status >= 200 && status < 300) {
        connected_ = true;
    } else if (result == CURLE_OK || result == CURLE_HTTP_RETURNED_ERROR) {
        error = TransferError::Status;  // 1xx/3xx without a usable reply, or 4xx/5xx
    } else if (result == CURLE_FILESIZE_EXCEEDED) {
        error = TransferError::TooLarge;
    } else if (result == CURLE_TOO_MANY_REDIRECTS) {
        error = TransferError::Redirects;
    } else if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT) {
        error = TransferError::Address;
    } else if (status == 0 && (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
                               result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_OPERATION_TIMEDOUT)) {
        error = TransferError::Connection;
    } else {
        error = TransferError::Interrupted;
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(rules);
    error_ = error;
    // finished_ runs on this thread before done_ is set, so anyone waiting for done_ finds the
    // callback already over.
    if (error == TransferError::None && finished_) finished_(whole_);
    done_ = true;
}

}  // namespace kestrova

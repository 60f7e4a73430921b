// Arbitrary bytes in arbitrary pieces through the client's handling of what
// the host sends, without a socket: framing, the size bound, the reply and
// notification checks and the notifier's queue. Never a crash; reading
// stops at the first refusal, every reply taken gives its result or one of
// the call's own failures, and every queued entry is a slot id or the
// report of an invalid notification. The "result" of every complete object
// goes through each of the fourteen result conversions, which give a value
// or refuse with a bad cast and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "_korpy/client/Results.h"
#include "_korpy/client/inbox.h"
#include "_korpy/client/messages.h"
#include "_korpy/client/notification_queue.h"
#include "fuzz/json/pieces.h"

namespace {

bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A call waiting for reply 0 takes what the reader left for it.
void take_reply(Proxy::ReplySlot& replies)
{
    Json::Object reply;
    if (!replies.take(0, reply))
        return;
    const bool numbered = Proxy::reply_number(reply).has_value();
    try {
        Proxy::convert_result<void>(Proxy::reply_result(reply));
    } catch (const Json::BadCast&) {
        if (!numbered)
            std::abort();
    } catch (const std::runtime_error& e) {
        if (!numbered && !starts_with(e.what(), "Invalid reply: "))
            std::abort();
    }
}

template <class R>
void convert_copy(const Json::Value& result)
{
    try {
        Proxy::convert_result<R>(Json::Value(result));
    } catch (const Json::BadCast&) {
    }
}

template <class... R>
void convert_to_each(const Json::Value& result)
{
    (convert_copy<R>(result), ...);
}

// Feeds the same pieces to a reader of its own and converts the "result" of
// every object it completes, until the text is malformed.
class Results {
public:
    void feed(const char* begin, const char* end)
    {
        while (!broken_ && begin != end) {
            try {
                if (!reader_.read(begin, end))
                    return;
            } catch (const Json::Reader::Unexpected&) {
                broken_ = true;
                return;
            }
            const Json::Object object = reader_.take_object();
            const auto result = object.find("result");
            if (result == object.end())
                continue;
            convert_to_each<void, Json::Value, std::string, int, Remote::Type, double, Json::Object,
                            std::vector<std::string>, std::vector<double>, std::vector<std::size_t>,
                            Proxy::ObjectId<Remote::Measurement>, Proxy::ObjectId<Remote::Configuration>,
                            Proxy::ObjectId<Remote::Stack>>(result->second);
            // A count is a 32-bit number on the wire.
            try {
                if (Proxy::convert_result<std::size_t>(Json::Value(result->second)) > 0xFFFFFFFFu)
                    std::abort();
            } catch (const Json::BadCast&) {
            }
        }
    }

private:
    Json::Reader reader_;
    bool broken_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Proxy::ReplySlot replies;
    Proxy::NotificationQueue queue;
    Proxy::Inbox inbox(replies, queue);
    replies.expect(0);
    bool stopped = false;
    Results results;
    feed_in_pieces(data, size, [&](const char*& begin, const char* end) {
        results.feed(begin, end);
        if (!stopped) {
            Proxy::Inbox::Outcome outcome = inbox.feed(begin, end);
            if (outcome.replies)
                take_reply(replies);
            stopped = !outcome.stop.empty();
        }
        begin = end;
    });
    Proxy::Notice notice;
    while (queue.try_pop(notice)) {
        if (notice.kind == Proxy::Notice::error && !starts_with(notice.text, "Invalid notification: {"))
            std::abort();
    }
    return 0;
}

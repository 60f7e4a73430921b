// The bounded queue between the reader thread and the notifier thread.
#include "_korpy/client/notification_queue.h"

#include <utility>

namespace Proxy {

// Passes notices between threads through a deque under mutex_, with text_bytes_ kept equal to the
// total text length waiting in it. The pushes meet in push(), which spares only a report the
// bounds, and both pops remove entries through take(). Once stop() has run, pushes are discarded
// and pops fail.
bool NotificationQueue::push_slot(std::int32_t slot_id)
{
    return push(Notice{Notice::slot, slot_id, std::string()}, true);
}

bool NotificationQueue::push_error(std::string text)
{
    return push(Notice{Notice::error, 0, std::move(text)}, true);
}

void NotificationQueue::push_report(std::string text)
{
    push(Notice{Notice::error, 0, std::move(text)}, false);
}

bool NotificationQueue::push(Notice&& notice, bool bounded)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_)
            return true;  // nobody will take it; not the sender's fault
        // The size test comes first so that the subtraction cannot wrap below zero. With 10 bytes
        // of room left, a text of 10 is accepted and one of 11 refused. The form also holds when
        // an unbounded report has taken text_bytes_ past the limit.
        if (bounded && (queue_.size() >= max_pending_notifications || notice.text.size() > max_pending_text ||
                        text_bytes_ > max_pending_text - notice.text.size()))
            return false;
        text_bytes_ += notice.text.size();
        queue_.push_back(std::move(notice));
    }
    ready_.notify_one();
    return true;
}

bool NotificationQueue::take(Notice& notice)
{
    notice = std::move(queue_.front());
    queue_.pop_front();
    // The length is read after the move, from the notice that now holds the text. The caller holds
    // mutex_ and has seen that the queue is not empty.
    text_bytes_ -= notice.text.size();
    return true;
}

bool NotificationQueue::pop(Notice& notice)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
    if (stopped_)
        return false;
    return take(notice);
}

bool NotificationQueue::try_pop(Notice& notice)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_ || queue_.empty())
        return false;
    return take(notice);
}

void NotificationQueue::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        queue_.clear();
        text_bytes_ = 0;
    }
    ready_.notify_all();
}

bool NotificationQueue::stopped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

std::size_t NotificationQueue::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

}  // namespace Proxy

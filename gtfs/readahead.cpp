// A file read ahead by a thread of its own: while the reader works on one
// piece, the thread reads (for a zip member: inflates) the next.
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "feedfiles.h"

namespace gtfs {

namespace {

constexpr std::size_t PieceBytes = 1 << 20;
constexpr std::size_t Pieces = 4;  // read ahead at most, so memory stays bounded

class ReadAheadFile final : public FeedFile {
public:
    explicit ReadAheadFile(std::unique_ptr<FeedFile> file) : file_(std::move(file)), thread_([this] { Run(); }) {}
    ~ReadAheadFile() override
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReadAheadFile(const ReadAheadFile&) = delete;
    ReadAheadFile& operator=(const ReadAheadFile&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override
    {
        if (at_ == current_.size()) {
            std::unique_lock lock(mutex_);
            if (!current_.empty())
                free_.push_back(std::move(current_));
            changed_.notify_all();
            changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
            if (ready_.empty()) {
                if (failure_)
                    std::rethrow_exception(failure_);
                return 0;
            }
            current_ = std::move(ready_.front());
            ready_.pop_front();
            at_ = 0;
        }
        const std::size_t n = std::min(size, current_.size() - at_);
        std::copy(current_.data() + at_, current_.data() + at_ + n, buffer);
        at_ += n;
        return n;
    }
    std::int64_t Size() const override { return file_->Size(); }

private:
    // The thread: reads pieces as long as there is room for them.
    void Run()
    {
        try {
            for (;;) {
                std::vector<char> piece;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopped_ || ready_.size() + 1 < Pieces; });
                    if (stopped_)
                        return;
                    if (!free_.empty()) {
                        piece = std::move(free_.back());
                        free_.pop_back();
                    }
                }
                piece.resize(PieceBytes);
                const std::size_t n = file_->Read(piece.data(), piece.size());
                piece.resize(n);
                const std::lock_guard lock(mutex_);
                if (n == 0) {
                    ended_ = true;
                    changed_.notify_all();
                    return;
                }
                ready_.push_back(std::move(piece));
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            ended_ = true;
            changed_.notify_all();
        }
    }

    std::unique_ptr<FeedFile> file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> ready_;  // read, in order
    std::vector<std::vector<char>> free_;  // read and taken, for the thread to fill again
    bool ended_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::vector<char> current_;  // the reader's piece
    std::size_t at_ = 0;         // how much of it was taken
    std::thread thread_;         // last: it starts when everything else is there
};

}  // namespace

std::unique_ptr<FeedFile> ReadAhead(std::unique_ptr<FeedFile> file)
{
    return std::make_unique<ReadAheadFile>(std::move(file));
}

}  // namespace gtfs

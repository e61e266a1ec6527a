// LastIndex and CurrentIndex: which records are in use and which one the
// window shows.  In the window they are the navigation slider's maximum and
// position, so they follow a slider's rules, written here once:
//
//   - LastIndex never drops below 0: a lower value is ignored, so at least
//     record 0 is always in use;
//   - CurrentIndex always lies in 0 .. LastIndex: lowering LastIndex below it
//     pulls it down, and setting it clamps;
//   - whenever CurrentIndex really changes, the change notification runs at
//     once, inside the setter, exactly once; a set that changes nothing
//     notifies nothing.
//
// Example: LastIndex 5, CurrentIndex 5.  SetLastIndex(4) moves CurrentIndex
// to 4 and notifies once, so the window shows record 4 before SetLastIndex
// returns.  SetLastIndex(-1) later changes nothing and notifies nothing.
//
// The same rules hold for the hit slider, whose maximum is the hit count.
#pragma once

#include <functional>
#include <utility>

namespace stopdata {

class RecordIndices {
public:
    explicit RecordIndices(std::function<void()> onChange = {}) : onChange_(std::move(onChange)) {}

    int LastIndex() const { return last_; }
    int CurrentIndex() const { return current_; }

    void SetLastIndex(int value);
    void SetCurrentIndex(int value);

    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // Runs whenever LastIndex really changes, before any change notification,
    // so that a slider on screen can show its new range first.
    void SetOnRangeChange(std::function<void()> onRangeChange) { onRangeChange_ = std::move(onRangeChange); }

private:
    void MoveTo(int position);

    int last_ = 0;
    int current_ = 0;
    std::function<void()> onChange_;
    std::function<void()> onRangeChange_;
};

}  // namespace stopdata

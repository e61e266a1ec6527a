/*
 * Setters that keep CurrentIndex within 0 .. LastIndex and call back only on real changes.
 */
#include "recordindices.h"

#include <algorithm>

namespace stopdata {

void RecordIndices::SetLastIndex(int value)
{
    if (value < 0 || value == last_)
        return;
    last_ = value;
    if (onRangeChange_)
        onRangeChange_();
    // Only pulls CurrentIndex down; a raised LastIndex leaves it where it was.
    MoveTo(std::min(current_, last_));
}

void RecordIndices::SetCurrentIndex(int value)
{
    MoveTo(std::clamp(value, 0, last_));
}

void RecordIndices::MoveTo(int position)
{
    if (position == current_)
        return;
    current_ = position;
    if (onChange_)
        onChange_();
}

}  // namespace stopdata

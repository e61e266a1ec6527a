// What the POSIX and the Windows fault injectors share: the table of a
// system's calls (each named once, in one row), the log of the calls made
// and the faults they met, and the loop of a fault table: run an operation
// once with every call logged, then once more for each logged call, failing
// that one.  A call added to the stop data later is so covered without a
// change to any table.
#pragma once

#include <cstddef>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Declares enum class Step with one value per row of LIST, and NameOf(Step).
#define FAULT_STEP_VALUE(name) name,
#define FAULT_STEP_NAME(name) #name,
#define FAULT_STEPS(LIST)                                                        \
    enum class Step { LIST(FAULT_STEP_VALUE) };                                  \
    inline const char* NameOf(Step step)                                         \
    {                                                                            \
        static constexpr const char* Names[] = {LIST(FAULT_STEP_NAME)};          \
        return Names[static_cast<std::size_t>(step)];                            \
    }

namespace testfiles {

template <typename Step, typename Error>
struct BasicFault {
    Step step;
    int nth = 1;             // which call of that step fails, counted from 1
    Error error{};           // the system's error of the failure
    bool shortCount = false;  // a read or write that moves one byte less instead
};

// One call as it was made: its step, which call of that step it was, the
// path it concerned (for a call on an open file, the path opened) and
// whether a fault made it fail.
template <typename Step>
struct BasicCall {
    Step step;
    int nth;
    std::string path;
    bool failed;
};

template <typename Step, typename Error>
class FaultLog {
public:
    using Fault = BasicFault<Step, Error>;
    using Call = BasicCall<Step>;

    explicit FaultLog(std::vector<Fault> faults) : faults_(std::move(faults)), fired_(faults_.size(), false) {}

    // Whether the given fault (by its place in the list) was met.
    bool Fired(std::size_t fault = 0) const { return fired_.at(fault); }
    const std::vector<Call>& Calls() const { return calls_; }
    // Calls look before each call, to look at what the calls before it left.
    void BeforeEachCall(std::function<void()> look) { look_ = std::move(look); }
    // Calls act just before the nth call of step is made (or fails), as a
    // signal would arrive in the middle of it.
    void During(Step step, int nth, std::function<void()> act) { acts_[{step, nth}] = std::move(act); }

    // Logs the call; the fault it meets, or null.  The caller sets the
    // system's error.
    const Fault* Meet(Step step, const std::string& path)
    {
        if (look_)
            look_();
        const int nth = ++counts_[step];
        if (const auto act = acts_.find({step, nth}); act != acts_.end())
            act->second();
        for (std::size_t k = 0; k < faults_.size(); ++k) {
            if (faults_[k].step == step && faults_[k].nth == nth) {
                calls_.push_back({step, nth, path, true});
                fired_[k] = true;
                return &faults_[k];
            }
        }
        calls_.push_back({step, nth, path, false});
        return nullptr;
    }

private:
    std::vector<Fault> faults_;
    std::vector<bool> fired_;
    std::map<Step, int> counts_;
    std::vector<Call> calls_;
    std::function<void()> look_;
    std::map<std::pair<Step, int>, std::function<void()>> acts_;
};

// How a fault table fails the chosen call: with error, or (shortCount) by
// moving one byte less, after which the next such call fails with error
// unless that is 0; and whether removing the save's own file fails too.
template <typename Error>
struct FaultKind {
    const char* name;
    Error error;
    bool shortCount;
    bool removalFails;
};

// The faults of one case: base, the chosen call failing as kind says, and
// removal when the kind fails that too.
template <typename Fault, typename Call, typename Kind>
std::vector<Fault> FaultsFor(std::vector<Fault> faults, const Call& call, const Kind& kind, const Fault& removal)
{
    faults.push_back({call.step, call.nth, kind.error, kind.shortCount});
    if (kind.shortCount && kind.error != 0)
        faults.push_back({call.step, call.nth + 1, kind.error});
    if (kind.removalFails)
        faults.push_back(removal);
    return faults;
}

// Runs one case for each call of a counting run that fails by itself
// neither already nor, for a short count, not at all (only reads and
// writes move bytes); each case traced by its call.  Prints the number of
// cases, the figure docs/reliability.md gives.
template <typename Call, typename Kind, typename IsTransfer, typename Run>
void FailEachCallInTurn(const std::vector<Call>& calls, const Kind& kind, IsTransfer isTransfer, Run run)
{
    int injected = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const Call& call = calls[k];
        if (call.failed || (kind.shortCount && !isTransfer(call.step)))
            continue;
        SCOPED_TRACE("call " + std::to_string(k + 1) + " of " + std::to_string(calls.size()) + ": " +
                     NameOf(call.step) + " #" + std::to_string(call.nth) + " on " + call.path);
        ++injected;
        run(k);
    }
    std::cout << injected << " faults injected\n";
    EXPECT_GT(injected, 0);
}

}  // namespace testfiles

/*
 * Stores and reads the fault model's values, keyed by each fault's position in kFaults, with every
 * access under one mutex so that services on any thread see each change whole. The typed setters
 * and getters take FaultOf handles whose index was checked at compile time. apply parses a text
 * spec at run time and writes to the same map. active turns the map back into specs that apply
 * accepts, so a set of faults can be listed and then replayed.
 */
#include "fake_tv/faults.h"

#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace easelry::fake_tv {

void FaultModel::set(FlagFault fault, bool on) {
    std::lock_guard guard(lock_);
    // Turning a flag off erases its entry, so on finds nothing and active no longer lists it.
    if (on) values_[fault.index()].flag = true;
    else values_.erase(fault.index());
}

void FaultModel::set_requests(RequestFault fault, std::vector<std::string> requests) {
    std::lock_guard guard(lock_);
    auto& value = values_[fault.index()];
    value.requests.clear();
    for (auto& r : requests) value.requests.insert(std::move(r));
}

void FaultModel::add_request(RequestFault fault, std::string request) {
    std::lock_guard guard(lock_);
    // Duplicates collapse in the set: adding "get_content_list" twice leaves one entry.
    values_[fault.index()].requests.insert(std::move(request));
}

void FaultModel::set_number(NumberFault fault, std::int64_t value) {
    std::lock_guard guard(lock_);
    values_[fault.index()].number = value;
}

void FaultModel::set_text(TextFault fault, std::string value) {
    std::lock_guard guard(lock_);
    values_[fault.index()].text = std::move(value);
}

void FaultModel::clear_all() {
    std::lock_guard guard(lock_);
    values_.clear();
}

bool FaultModel::on(FlagFault fault) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(fault.index());
    return it != values_.end() && it->second.flag;
}

bool FaultModel::on_for(RequestFault fault, std::string_view request) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(fault.index());
    // The set's transparent comparator finds a string_view without building a std::string.
    return it != values_.end() && it->second.requests.find(request) != it->second.requests.end();
}

std::optional<std::int64_t> FaultModel::number(NumberFault fault) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(fault.index());
    return it == values_.end() ? std::nullopt : it->second.number;
}

std::optional<std::string> FaultModel::text(TextFault fault) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(fault.index());
    return it == values_.end() ? std::nullopt : it->second.text;
}

Status FaultModel::apply(std::string_view spec) {
    // Only the first '=' splits the spec: "art-error-code=a=b" gives the text "a=b". No '=' means
    // no argument, while "NAME=" gives an empty one.
    const auto equals = spec.find('=');
    const std::string_view name = spec.substr(0, equals);
    const std::optional<std::string_view> argument =
        equals == std::string_view::npos ? std::nullopt : std::optional(spec.substr(equals + 1));
    std::size_t index = std::size(kFaults);
    for (std::size_t i = 0; i < std::size(kFaults); ++i)
        if (kFaults[i].name == name) index = i;
    if (index == std::size(kFaults)) return Error(fmt::format("unknown fault {}", name));
    const FaultInfo& info = kFaults[index];
    // A flag must come without '=' and every other kind with it, so "rest-stall=" is refused even
    // though its value is empty.
    if ((info.kind == FaultKind::flag) == argument.has_value())
        return Error(info.kind == FaultKind::flag ? fmt::format("the fault {} takes no value", name)
                                                  : fmt::format("the fault {} needs a value (NAME=VALUE)", name));
    Value value;
    switch (info.kind) {
        case FaultKind::flag: value.flag = true; break;
        case FaultKind::requests: {
            std::string_view rest = *argument;
            while (!rest.empty()) {
                const auto comma = rest.find(',');
                // Empty pieces are skipped: "x,,y," gives two requests, and "art-error=" gives
                // none.
                if (auto request = rest.substr(0, comma); !request.empty()) value.requests.emplace(request);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
            break;
        }
        case FaultKind::number: {
            std::int64_t n = 0;
            const char* end = argument->data() + argument->size();
            // from_chars must consume the whole text: "12x", "" and "+5" are refused, "-1" is
            // taken, and a value beyond int64 gives an error code.
            auto [ptr, ec] = std::from_chars(argument->data(), end, n);
            if (ec != std::errc() || ptr != end) return Error(fmt::format("the fault {} needs a number", name));
            value.number = n;
            break;
        }
        case FaultKind::text: value.text = std::string(*argument); break;
    }
    // Parsing is done without the lock; only the store is guarded, and it replaces every part of
    // the fault's earlier value.
    std::lock_guard guard(lock_);
    values_[index] = std::move(value);
    return success();
}

std::vector<std::string> FaultModel::active() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    // The map is ordered by index, which puts the specs in kFaults order.
    for (const auto& [index, value] : values_) {
        const std::string_view name = kFaults[index].name;
        switch (kFaults[index].kind) {
            case FaultKind::flag:
                if (value.flag) out.emplace_back(name);
                break;
            case FaultKind::requests:
                // Requests are joined in the set's sorted order, as in "art-error=a,b".
                if (!value.requests.empty()) out.push_back(fmt::format("{}={}", name, fmt::join(value.requests, ",")));
                break;
            case FaultKind::number:
                // This tests that a number is set, not that it is nonzero, so "art-display-lag=0"
                // is listed.
                if (value.number) out.push_back(fmt::format("{}={}", name, *value.number));
                break;
            case FaultKind::text:
                if (value.text) out.push_back(fmt::format("{}={}", name, *value.text));
                break;
        }
    }
    return out;
}

}  // namespace easelry::fake_tv

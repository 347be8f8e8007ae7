/*
 * Records entries into the controller through the hooks that -finstrument-functions makes the
 * compiler call around each instrumented function. Constructing a counter publishes a state bound
 * to the calling thread; the enter hook then adds a function to it when a controller member is
 * entered at depth zero, and the exit hook unwinds the depth. The accessors read that same global
 * state, so they belong between construction and destruction. The hooks and their helpers are
 * marked as not instrumented, since a hook that triggered itself would recurse without end.
 */
#include "app/mainwindow/controller/MVControllerCallCounter.h"

#if defined(MORVANE_COUNT_CONTROLLER_CALLS)

#include <backtrace.h>
#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <unordered_map>

namespace {

// Both maps are keyed by function address: isControllerFunction caches the verdict for each
// function seen, names holds text just for those that are controller members.
struct CounterState {
    std::thread::id thread;
    std::vector<void*> entered;
    std::unordered_map<void*, bool> isControllerFunction;
    std::unordered_map<void*, std::string> names;
};

std::atomic<CounterState*> g_state{nullptr};
// Counts the instrumented calls open since the counted entry, that entry included; zero means the
// thread is outside the controller.
thread_local int t_depth = 0;

// The full symbol table, so the lambdas the wiring connects (local symbols) have names too.
__attribute__((no_instrument_function)) backtrace_state* symbolTable()
{
    static backtrace_state* table = backtrace_create_state(nullptr, 0, nullptr, nullptr);
    return table;
}

__attribute__((no_instrument_function)) std::string demangledName(void* function)
{
    std::string mangled;
    backtrace_syminfo(
        symbolTable(), reinterpret_cast<uintptr_t>(function),
        [](void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
            if (symbol != nullptr) {
                *static_cast<std::string*>(data) = symbol;
            }
        },
        [](void*, const char*, int) {}, &mangled);
    // An address without a symbol yields an empty name, which fails the prefix test and so is not
    // counted.
    if (mangled.empty()) {
        return {};
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    // __cxa_demangle returns malloc memory that the caller must free; after a failure the pointer
    // is null, which free accepts.
    std::free(demangled);
    return name;
}

// Only the controller's own members count (a lambda inside one is named after it); template code
// instantiated in its files and folded with other copies by the linker is someone else's.
__attribute__((no_instrument_function)) bool isController(CounterState& state, void* function)
{
    // The symbol lookup is slow and the hook runs on each instrumented call, so a function is
    // resolved once and answered from the cache afterwards.
    const auto found = state.isControllerFunction.find(function);
    if (found != state.isControllerFunction.end()) {
        return found->second;
    }
    std::string name = demangledName(function);
    // The match must be at position 0: a library template that merely has the controller's name
    // among its arguments does not count.
    const bool controller = name.rfind("MVMainWindowController::", 0) == 0;
    state.isControllerFunction.emplace(function, controller);
    if (controller) {
        state.names.emplace(function, std::move(name));
    }
    return controller;
}

} // namespace

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void*)
{
    CounterState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr || state->thread != std::this_thread::get_id()) {
        return;
    }
    // Inside a counted entry just the nesting is tracked. A controller member that calls another,
    // which calls a third, takes the depth to 3 and back to 0, with one entry recorded.
    if (t_depth > 0) {
        ++t_depth;
        return;
    }
    if (isController(*state, function)) {
        t_depth = 1;
        state->entered.push_back(function);
    }
}

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*)
{
    // Functions passed over at depth zero also reach this hook on return, so zero must stay zero;
    // a negative depth would upset the next entry.
    if (t_depth > 0) {
        --t_depth;
    }
}

MVControllerCallCounter::MVControllerCallCounter()
{
    auto* state = new CounterState;
    state->thread = std::this_thread::get_id();
    t_depth = 0;
    CounterState* expected = nullptr;
    // The thread is set before the exchange publishes the state, so a hook that sees the pointer
    // also sees a filled-in thread.
    if (!g_state.compare_exchange_strong(expected, state, std::memory_order_acq_rel)) {
        delete state;
        std::abort(); // one counter at a time
    }
}

MVControllerCallCounter::~MVControllerCallCounter()
{
    delete g_state.exchange(nullptr, std::memory_order_acq_rel);
    t_depth = 0;
}

int MVControllerCallCounter::calls() const
{
    return static_cast<int>(g_state.load(std::memory_order_acquire)->entered.size());
}

std::vector<std::string> MVControllerCallCounter::names() const
{
    const CounterState& state = *g_state.load(std::memory_order_acquire);
    std::vector<std::string> result;
    result.reserve(state.entered.size());
    for (void* function : state.entered) {
        // at() finds each entry because isController stores the name before the enter hook records
        // the function.
        result.push_back(state.names.at(function));
    }
    return result;
}

std::string MVControllerCallCounter::listing() const
{
    std::string text;
    for (const std::string& name : names()) {
        text += "  " + name + "\n";
    }
    return text;
}

#endif

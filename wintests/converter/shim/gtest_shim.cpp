/*
 * Keeps the list of tests, the stack of active traces and the failure count behind the macros.
 * Registrars fill the list before main; RunAllTests then walks it, and failed checks come back
 * through ReportFailure, which prints the running test's name and the traces.
 */
#include <cstdio>
#include <memory>

#include "gtest/gtest.h"

namespace testing {
namespace internal {
namespace {

struct Registered {
    const char* name;
    std::function<Test*()> make;
};

// A local static is built at the first call, so registrars in other sources can use it whatever
// the order of static initialisation.
std::vector<Registered>& Tests() {
    static std::vector<Registered> tests;
    return tests;
}

std::vector<std::string>& Traces() {
    static std::vector<std::string> traces;
    return traces;
}

const char* g_current = "";
int g_failures = 0;

}  // namespace

void Register(const char* name, std::function<Test*()> make) {
    Tests().push_back({name, std::move(make)});
}

void ReportFailure(const char* file, int line, const std::string& message) {
    ++g_failures;
    std::printf("FAIL %s (%s:%d): %s\n", g_current, file, line, message.c_str());
    // Innermost trace first.
    for (auto it = Traces().rbegin(); it != Traces().rend(); ++it) {
        std::printf("    %s\n", it->c_str());
    }
}

ScopedTrace::ScopedTrace(const char* file, int line, const std::string& message) {
    Traces().push_back(std::string(file) + ":" + std::to_string(line) + ": " + message);
}

ScopedTrace::~ScopedTrace() {
    Traces().pop_back();
}

}  // namespace internal

int RunAllTests(long* tests) {
    using namespace internal;
    for (const Registered& t : Tests()) {
        g_current = t.name;
        // Takes ownership, so each test object is destroyed before the next is made.
        const std::unique_ptr<Test> test(t.make());
        test->SetUp();
        test->TestBody();
        test->TearDown();
        ++*tests;
    }
    return g_failures;
}

int FailureCount() {
    return internal::g_failures;
}

}  // namespace testing

// The few GoogleTest macros that the converter's table tests use, so that the same test
// sources build into a Windows program (there is no GoogleTest for MinGW here). Tests register
// themselves; RunAllTests runs them and reports failures with their SCOPED_TRACE lines.
#pragma once

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace testing {

// Lets a trace text be built in one expression, such as Message() << "row " << 3. SCOPED_TRACE
// accepts the result through the second ScopedTrace constructor.
class Message {
  public:
    template <typename T>
    Message& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    std::string str() const { return text_.str(); }

  private:
    std::ostringstream text_;
};

// RunAllTests makes one object per test, calls SetUp, TestBody and TearDown in that order, and
// deletes it through this base, which is why the destructor is virtual.
class Test {
  public:
    virtual ~Test() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}
    virtual void TestBody() = 0;
};

namespace internal {

// The name is kept as a pointer, not copied, so it must outlive the run; TEST passes a string
// literal.
void Register(const char* name, std::function<Test*()> make);
void ReportFailure(const char* file, int line, const std::string& message);

struct Registrar {
    Registrar(const char* name, std::function<Test*()> make) { Register(name, std::move(make)); }
};

class ScopedTrace {
  public:
    ScopedTrace(const char* file, int line, const std::string& message);
    ScopedTrace(const char* file, int line, const Message& message)
        : ScopedTrace(file, line, message.str()) {}
    // Removes the newest trace, whichever object pushed it, so traces must end in the reverse
    // order of their creation, as block scope ensures. A copy would remove a second one, hence the
    // deleted copy operations.
    ~ScopedTrace();
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;
};

// Collects the streamed message of a failed check and reports it when the statement ends.
class Failure {
  public:
    Failure(const char* file, int line, std::string what)
        : file_(file), line_(line), what_(std::move(what)) {}
    // The object is a temporary of the check's statement, so this runs after the last << and the
    // streamed text is complete.
    ~Failure() { ReportFailure(file_, line_, what_ + message_.str()); }
    template <typename T>
    Failure& operator<<(const T& value) {
        message_ << value;
        return *this;
    }

  private:
    const char* file_;
    int line_;
    std::string what_;
    std::ostringstream message_;
};

template <typename T>
std::string Show(const T& value) {
    // A type without operator<< can still be compared; a failed check then prints "(value)" for it
    // instead of breaking the build.
    if constexpr (requires(std::ostream & out) { out << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        return "(value)";
    }
}

struct Check {
    bool ok;
    std::string what;
};

// The operands arrive by reference, already evaluated once, and are turned into text only on
// failure. A failing EXPECT_EQ(1 + 1, 3) gives "1 + 1 == 3", then left 2 and right 3.
template <typename A, typename B, typename Compare>
Check Compared(const char* expression, const A& a, const B& b, Compare compare) {
    if (compare(a, b)) {
        return {true, {}};
    }
    return {false,
            std::string(expression) + "\n  left:  " + Show(a) + "\n  right: " + Show(b) + "\n"};
}

}  // namespace internal
}  // namespace testing

// The macro ends in an unfinished expression so that the caller can append << text, which is
// evaluated only when the check fails. Its own else keeps a caller's unbraced if/else paired
// correctly. A failure does not leave the test body.
#define PLENQ_SHIM_CHECK(expression, a, b, compare)                   \
    if (const ::testing::internal::Check plenq_check =                \
            ::testing::internal::Compared(expression, a, b, compare); \
        plenq_check.ok) {                                             \
    } else                                                            \
        ::testing::internal::Failure(__FILE__, __LINE__, plenq_check.what)

#define EXPECT_EQ(a, b) \
    PLENQ_SHIM_CHECK(#a " == " #b, a, b, [](const auto& x, const auto& y) { return x == y; })
#define EXPECT_NE(a, b) \
    PLENQ_SHIM_CHECK(#a " != " #b, a, b, [](const auto& x, const auto& y) { return x != y; })
#define EXPECT_GT(a, b) \
    PLENQ_SHIM_CHECK(#a " > " #b, a, b, [](const auto& x, const auto& y) { return x > y; })
// The cast also admits types whose conversion to bool is explicit. The values are printed as 1 and
// 0.
#define EXPECT_TRUE(c) EXPECT_EQ(static_cast<bool>(c), true)
#define EXPECT_FALSE(c) EXPECT_EQ(static_cast<bool>(c), false)
#define ADD_FAILURE() ::testing::internal::Failure(__FILE__, __LINE__, "failure: ")

// Two steps are needed because ## does not expand its operands: the outer macro first turns
// __LINE__ into its number, giving a name like plenq_trace_12.
#define PLENQ_SHIM_JOIN2(a, b) a##b
#define PLENQ_SHIM_JOIN(a, b) PLENQ_SHIM_JOIN2(a, b)
#define SCOPED_TRACE(message)                                                                    \
    ::testing::internal::ScopedTrace PLENQ_SHIM_JOIN(plenq_trace_, __LINE__)(__FILE__, __LINE__, \
                                                                             message)

// The static registrar enters the test in the list during static initialisation, and its lambda
// makes the object later, when the test runs. The macro ends with the head of TestBody, so the
// braces after TEST(...) become its body.
#define TEST(suite, name)                                                                         \
    class suite##_##name##_Test : public ::testing::Test {                                        \
      public:                                                                                     \
        void TestBody() override;                                                                 \
    };                                                                                            \
    static const ::testing::internal::Registrar suite##_##name##_registrar(#suite "." #name, [] { \
        return static_cast<::testing::Test*>(new suite##_##name##_Test);                          \
    });                                                                                           \
    void suite##_##name##_Test::TestBody()

namespace testing {
// Runs every registered test, counting them in `tests`; returns the number of failed checks.
int RunAllTests(long* tests);
// Failed checks so far, in tests and outside them.
int FailureCount();
}  // namespace testing

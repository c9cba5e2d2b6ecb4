// SPDX-License-Identifier: GPL-3.0-or-later
// The failure hierarchy: .NET messages, type names, catch hierarchy and chain helpers.
#include "common/base/system/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Veyra::Common;

namespace {

// E is deduced from the argument's static type and taken by value, so the pointer holds a copy of
// that class. Pass the concrete object: a base reference would slice off the type that the name
// checks rely on.
template <typename E>
std::exception_ptr Make(E e)
{
    return std::make_exception_ptr(std::move(e));
}

} // namespace

TEST(Exceptions, ArgumentFailuresAppendTheParameterNameLikeDotNet)
{
    const ArgumentException withName("Bad value.", "count");
    EXPECT_EQ(withName.Message(), "Bad value. (Parameter 'count')");
    EXPECT_EQ(withName.ParamName(), "count");
    EXPECT_STREQ(withName.what(), "Bad value. (Parameter 'count')");

    EXPECT_EQ(ArgumentException("Bad value.").Message(), "Bad value.");
    // A lone argument is the parameter name here and for ArgumentOutOfRangeException, and the
    // default text comes first. With two arguments ArgumentOutOfRangeException takes name then
    // message, the reverse of ArgumentException's message then name.
    EXPECT_EQ(ArgumentNullException("user").Message(), "Value cannot be null. (Parameter 'user')");
    EXPECT_EQ(ArgumentNullException().Message(), "Value cannot be null.");
    EXPECT_EQ(ArgumentOutOfRangeException("index").Message(),
              "Specified argument was out of the range of valid values. (Parameter 'index')");
    EXPECT_EQ(ArgumentOutOfRangeException("index", "Too big.").Message(), "Too big. (Parameter 'index')");
}

TEST(Exceptions, DefaultMessagesAndFullTypeNames)
{
    struct Case {
        std::function<void()> raise;
        std::string_view message;
        std::string_view typeName;
    };
    // Rows with arguments check composed text: an empty message plus a file name yields a sentence
    // naming the file, a disposed object adds a second line, and a given message replaces the
    // default.
    const Case cases[] = {
        {[] { throw Exception(); }, "Exception of type 'System.Exception' was thrown.", "System.Exception"},
        {[] { throw FormatException(); }, "One of the identified items was in an invalid format.",
         "System.FormatException"},
        {[] { throw InvalidOperationException(); }, "Operation is not valid due to the current state of the object.",
         "System.InvalidOperationException"},
        {[] { throw NotSupportedException(); }, "Specified method is not supported.", "System.NotSupportedException"},
        {[] { throw OverflowException(); }, "Arithmetic operation resulted in an overflow.",
         "System.OverflowException"},
        {[] { throw KeyNotFoundException(); }, "The given key was not present in the dictionary.",
         "System.Collections.Generic.KeyNotFoundException"},
        {[] { throw EndOfStreamException(); }, "Unable to read beyond the end of the stream.",
         "System.IO.EndOfStreamException"},
        {[] { throw FileNotFoundException({}, std::string("a.txt")); }, "Could not find file 'a.txt'.",
         "System.IO.FileNotFoundException"},
        {[] { throw OperationCanceledException(); }, "The operation was canceled.",
         "System.OperationCanceledException"},
        {[] { throw TaskCanceledException(); }, "A task was canceled.", "System.Threading.Tasks.TaskCanceledException"},
        {[] { throw ObjectDisposedException("Pipe"); }, "Cannot access a disposed object.\nObject name: 'Pipe'.",
         "System.ObjectDisposedException"},
        {[] { throw InvalidDataException("custom"); }, "custom", "System.IO.InvalidDataException"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only when the callable returns normally. Without it a row that throws
            // nothing would pass unnoticed.
            ADD_FAILURE() << "nothing thrown for " << c.typeName;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
            // The handler sees only an Exception reference, so the full name must come from the
            // object thrown, not from the type named in the catch.
            EXPECT_EQ(e.TypeFullName(), c.typeName);
        }
    }
}

// EXPECT_THROW accepts a class derived from the one named, so each line passes only while that
// inheritance holds.
TEST(Exceptions, DerivedFailuresAreCaughtByTheirDotNetBases)
{
    EXPECT_THROW(throw TaskCanceledException(), OperationCanceledException);
    EXPECT_THROW(throw EndOfStreamException(), IOException);
    EXPECT_THROW(throw FileNotFoundException(), IOException);
    EXPECT_THROW(throw DirectoryNotFoundException(), IOException);
    EXPECT_THROW(throw ObjectDisposedException(), InvalidOperationException);
    EXPECT_THROW(throw ArgumentNullException("x"), ArgumentException);
    EXPECT_THROW(throw ArgumentOutOfRangeException("x"), ArgumentException);
    EXPECT_THROW(throw FormatException(), std::exception);
}

TEST(Exceptions, AggregateListsItsInnerMessagesAndExposesTheFirst)
{
    const auto first = Make(InvalidOperationException("first"));
    const auto second = Make(std::runtime_error("second"));
    const AggregateException aggregate({first, second});
    // Each inner message is appended in list order, in parentheses. The second comes from a plain
    // std::runtime_error, so the list is not limited to the project's own classes.
    EXPECT_EQ(aggregate.Message(), "One or more errors occurred. (first) (second)");
    // Comparing exception_ptr values checks for the same exception object, not for equal text.
    EXPECT_EQ(aggregate.InnerException(), first);
    EXPECT_EQ(aggregate.InnerExceptions().size(), 2u);
    EXPECT_EQ(AggregateException({}).InnerException(), nullptr);
}

TEST(Exceptions, ChainHelpersFollowInnerAndNestedFailures)
{
    const auto inner = Make(FormatException("inner"));
    const auto outer = Make(InvalidOperationException("outer", inner));
    EXPECT_EQ(ExceptionMessage(outer), "outer");
    EXPECT_EQ(InnerOf(outer), inner);
    EXPECT_EQ(InnerOf(inner), nullptr);

    // std::throw_with_nested, around both a std and one of our failures.
    std::exception_ptr nested;
    // std::throw_with_nested captures the exception being handled, so it must run inside the inner
    // handler. The outer handler then catches "high" carrying "low".
    try {
        try {
            throw std::runtime_error("low");
        } catch (...) {
            std::throw_with_nested(std::logic_error("high"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_EQ(ExceptionMessage(nested), "high");
    EXPECT_EQ(ExceptionMessage(InnerOf(nested)), "low");

    std::exception_ptr nestedOurs;
    try {
        try {
            throw IOException("disk");
        } catch (...) {
            std::throw_with_nested(ApplicationException("app"));
        }
    } catch (...) {
        nestedOurs = std::current_exception();
    }
    // ApplicationException got no inner failure in its constructor, so "disk" can only come from
    // the nested part.
    EXPECT_EQ(ExceptionMessage(InnerOf(nestedOurs)), "disk");
    // The object thrown is of a library class derived from ApplicationException, yet the name
    // reported is the project's one.
    EXPECT_EQ(ExceptionTypeFullName(nestedOurs), "System.ApplicationException");

    EXPECT_EQ(ExceptionMessage(nullptr), "");
    EXPECT_EQ(InnerOf(nullptr), nullptr);
    // A thrown int has no message to read, so a fixed text is returned, while its type can still
    // be named below.
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(42)), "An exception of unknown type was thrown.");
    EXPECT_EQ(ExceptionTypeFullName(Make(std::runtime_error("x"))), "std::runtime_error");
    EXPECT_EQ(ExceptionTypeFullName(std::make_exception_ptr(42)), "int");
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The failure hierarchy: default messages and .NET full type names.
#include "common/base/system/Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Veyra::Common {

// Builds the text of each exception once, in its constructor, and later reads failures back out of
// std::exception_ptr values. A derived type puts in its own default for an empty message, adds its
// suffix if it has one, and hands the finished text down through RawMessage constructors that
// store it unchanged. The free helpers near the end rethrow the pointer they are given and let the
// matching catch clause choose the answer. Both halves meet in AggregateException, whose message
// is made by calling ExceptionMessage on the inner failures.
Exception::Exception(std::string message, std::exception_ptr inner)
    : message_(OrDefault(std::move(message), "Exception of type 'System.Exception' was thrown.")),
      inner_(std::move(inner))
{
}

// The tag parameter keeps this overload apart from the public one, so a derived type's finished
// text is not checked for a default again. It can be noexcept because both members are only moved
// into place.
Exception::Exception(RawMessage, std::string message, std::exception_ptr inner) noexcept
    : message_(std::move(message)), inner_(std::move(inner))
{
}

std::string Exception::OrDefault(std::string message, std::string_view defaultMessage)
{
    // Only a zero-length message counts as missing; a message of blanks is kept.
    if (message.empty())
        return std::string(defaultMessage);
    return message;
}

const char* Exception::what() const noexcept
{
    // The pointer is valid only as long as this exception object lives. A text with an embedded
    // NUL looks shorter here than through Message().
    return message_.c_str();
}

std::string_view Exception::TypeFullName() const noexcept
{
    return "System.Exception";
}

// ---- argument failures ----

std::string ArgumentException::WithParam(std::string message, std::string_view paramName)
{
    // With message "Bad value." and name "count" the result is "Bad value. (Parameter 'count')";
    // an empty name leaves the message alone.
    if (!paramName.empty()) {
        message += " (Parameter '";
        message += paramName;
        message += "')";
    }
    return message;
}

// The default must be chosen before the suffix is added: once WithParam has run, a message with a
// parameter name is no longer empty and would never get its default.
ArgumentException::ArgumentException(std::string message, std::string paramName, std::exception_ptr inner)
    : ArgumentException(RawMessage{}, OrDefault(std::move(message), "Value does not fall within the expected range."),
                        std::move(paramName), std::move(inner))
{
}

// Lets a caller give an inner failure without a parameter name; the empty name passed on means no
// suffix is added.
ArgumentException::ArgumentException(std::string message, std::exception_ptr inner)
    : ArgumentException(std::move(message), std::string(), std::move(inner))
{
}

// The base is initialised before paramName_, so WithParam still reads the full name, and only then
// is it moved into the member. ParamName() therefore returns the same name that the message shows.
ArgumentException::ArgumentException(RawMessage raw, std::string message, std::string paramName,
                                     std::exception_ptr inner)
    : Exception(raw, WithParam(std::move(message), paramName), std::move(inner)), paramName_(std::move(paramName))
{
}

std::string_view ArgumentException::TypeFullName() const noexcept
{
    return "System.ArgumentException";
}

// The name comes first here, the reverse of ArgumentException. ArgumentNullException("path") reads
// "Value cannot be null. (Parameter 'path')".
ArgumentNullException::ArgumentNullException(std::string paramName, std::string message)
    : ArgumentException(RawMessage{}, OrDefault(std::move(message), "Value cannot be null."), std::move(paramName),
                        nullptr)
{
}

std::string_view ArgumentNullException::TypeFullName() const noexcept
{
    return "System.ArgumentNullException";
}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName, std::string message)
    : ArgumentException(RawMessage{},
                        OrDefault(std::move(message), "Specified argument was out of the range of valid values."),
                        std::move(paramName), nullptr)
{
}

std::string_view ArgumentOutOfRangeException::TypeFullName() const noexcept
{
    return "System.ArgumentOutOfRangeException";
}

// ---- simple failures ----

#define VEYRA_DEFINE_SIMPLE_EXCEPTION(Name, Base, FullName, DefaultMessage)                                            \
    Name::Name(std::string message, std::exception_ptr inner)                                                          \
        : Base(RawMessage{}, OrDefault(std::move(message), DefaultMessage), std::move(inner))                          \
    {                                                                                                                  \
    }                                                                                                                  \
    std::string_view Name::TypeFullName() const noexcept                                                               \
    {                                                                                                                  \
        return FullName;                                                                                               \
    }

// A type whose base is itself a simple one, such as EndOfStreamException over IOException, reaches
// that base through its RawMessage constructor, so the most derived default is the one stored. A
// catch of IOException still sees the derived full name because TypeFullName is virtual.
VEYRA_DEFINE_SIMPLE_EXCEPTION(FormatException, Exception, "System.FormatException",
                              "One of the identified items was in an invalid format.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(InvalidOperationException, Exception, "System.InvalidOperationException",
                              "Operation is not valid due to the current state of the object.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(NotSupportedException, Exception, "System.NotSupportedException",
                              "Specified method is not supported.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(NotImplementedException, Exception, "System.NotImplementedException",
                              "The method or operation is not implemented.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(NullReferenceException, Exception, "System.NullReferenceException",
                              "Object reference not set to an instance of an object.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(OverflowException, Exception, "System.OverflowException",
                              "Arithmetic operation resulted in an overflow.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(InvalidCastException, Exception, "System.InvalidCastException",
                              "Specified cast is not valid.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(TimeoutException, Exception, "System.TimeoutException", "The operation has timed out.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(KeyNotFoundException, Exception, "System.Collections.Generic.KeyNotFoundException",
                              "The given key was not present in the dictionary.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(ApplicationException, Exception, "System.ApplicationException",
                              "Error in the application.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(IOException, Exception, "System.IO.IOException", "I/O error occurred.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(EndOfStreamException, IOException, "System.IO.EndOfStreamException",
                              "Unable to read beyond the end of the stream.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(DirectoryNotFoundException, IOException, "System.IO.DirectoryNotFoundException",
                              "Attempted to access a path that is not on the disk.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(UnauthorizedAccessException, Exception, "System.UnauthorizedAccessException",
                              "Attempted to perform an unauthorized operation.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(InvalidDataException, Exception, "System.IO.InvalidDataException",
                              "Found invalid data while decoding.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(OperationCanceledException, Exception, "System.OperationCanceledException",
                              "The operation was canceled.")
VEYRA_DEFINE_SIMPLE_EXCEPTION(TaskCanceledException, OperationCanceledException,
                              "System.Threading.Tasks.TaskCanceledException", "A task was canceled.")

#undef VEYRA_DEFINE_SIMPLE_EXCEPTION

// ---- failures with extra data ----

namespace {

// The object name is added to a caller's own message as well as to the default. An empty message
// with the name "Cache" gives the default, a line break and "Object name: 'Cache'.".
std::string DisposedMessage(std::string message, const std::string& objectName)
{
    if (message.empty())
        message = "Cannot access a disposed object.";
    if (!objectName.empty()) {
        message += "\nObject name: '";
        message += objectName;
        message += "'.";
    }
    return message;
}

std::string FileNotFoundMessage(std::string message, const std::string& fileName)
{
    // A caller's message wins and is not extended with the file name, which stays available
    // through FileName().
    if (!message.empty())
        return message;
    if (!fileName.empty())
        return "Could not find file '" + fileName + "'.";
    return "Unable to find the specified file.";
}

// Inner messages "a" and "b" with no message of their own give "One or more errors occurred. (a)
// (b)". An inner AggregateException brings its already expanded text, so brackets nest.
std::string AggregateMessage(std::string message, const std::vector<std::exception_ptr>& inner)
{
    if (message.empty())
        message = "One or more errors occurred.";
    for (const auto& failure : inner) {
        // A null entry adds nothing, where ExceptionMessage would return an empty text and leave a
        // bare pair of brackets.
        if (!failure)
            continue;
        message += " (";
        message += ExceptionMessage(failure);
        message += ')';
    }
    return message;
}

std::exception_ptr FirstOrNull(const std::vector<std::exception_ptr>& inner)
{
    // The test for an empty list is needed because front() on an empty vector is undefined.
    return inner.empty() ? nullptr : inner.front();
}

} // namespace

ObjectDisposedException::ObjectDisposedException(std::string objectName, std::string message)
    : InvalidOperationException(RawMessage{}, DisposedMessage(std::move(message), objectName), nullptr),
      objectName_(std::move(objectName))
{
}

std::string_view ObjectDisposedException::TypeFullName() const noexcept
{
    return "System.ObjectDisposedException";
}

FileNotFoundException::FileNotFoundException(std::string message, std::exception_ptr inner)
    : FileNotFoundException(std::move(message), std::string(), std::move(inner))
{
}

FileNotFoundException::FileNotFoundException(std::string message, std::string fileName, std::exception_ptr inner)
    : IOException(RawMessage{}, FileNotFoundMessage(std::move(message), fileName), std::move(inner)),
      fileName_(std::move(fileName))
{
}

std::string_view FileNotFoundException::TypeFullName() const noexcept
{
    return "System.IO.FileNotFoundException";
}

AggregateException::AggregateException(std::vector<std::exception_ptr> inner)
    : AggregateException(std::string(), std::move(inner))
{
}

// Both helpers read the list while the base is being built; it is moved into inners_ only
// afterwards.
AggregateException::AggregateException(std::string message, std::vector<std::exception_ptr> inner)
    : Exception(RawMessage{}, AggregateMessage(std::move(message), inner), FirstOrNull(inner)),
      inners_(std::move(inner))
{
}

std::string_view AggregateException::TypeFullName() const noexcept
{
    return "System.AggregateException";
}

// ---- helpers over exception_ptr ----

std::string ExceptionMessage(const std::exception_ptr& failure)
{
    // Rethrowing a null exception_ptr is undefined, so null has to be answered before the try
    // block.
    if (!failure)
        return {};
    try {
        // An exception_ptr gives no direct access to its object; throwing it again is the standard
        // way to reach it. The clause for Exception must stand before the one for std::exception,
        // its base, which would otherwise catch everything.
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An exception of unknown type was thrown.";
    }
}

std::exception_ptr InnerOf(const std::exception_ptr& failure)
{
    if (!failure)
        return nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        // An inner failure given to the constructor takes precedence over one attached by
        // std::throw_with_nested.
        if (e.InnerException())
            return e.InnerException();
        // std::throw_with_nested throws an object derived from both the given type and
        // std::nested_exception, so a cast across the two bases finds the nested part.
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
            return nested->nested_ptr();
        return nullptr;
    } catch (const std::nested_exception& nested) {
        return nested.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

namespace {

std::string Demangle(const char* mangled)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter; the returned
    // string is a copy made before the buffer is released.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status != 0 || !name)
        return mangled;
    return name.get();
}

} // namespace

std::string ExceptionTypeFullName(const std::exception_ptr& failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return std::string(e.TypeFullName());
    } catch (const std::exception& e) {
        try {
            // typeid on a reference to a polymorphic type gives the type actually thrown, so a
            // std::runtime_error is not reported as its base. Building the name can itself throw,
            // which the inner try turns into a fixed answer.
            return Demangle(typeid(e).name());
        } catch (...) {
            return "std::exception";
        }
    } catch (...) {
        // A catch-all clause has no object to ask, so the runtime is asked for the type being
        // handled, which works only inside the handler. A thrown int gives "int"; a null type
        // gives an empty name.
        const std::type_info* type = abi::__cxa_current_exception_type();
        try {
            return type ? Demangle(type->name()) : std::string();
        } catch (...) {
            return {};
        }
    }
}

} // namespace Veyra::Common

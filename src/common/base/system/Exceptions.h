// SPDX-License-Identifier: GPL-3.0-or-later
// The failure hierarchy shared by every module: .NET-shaped exception types with a message,
// an inner failure and the .NET full type name, so that messages, chains and type names read
// the same as in the program's other builds.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {

// Base of all failures raised by this code base.
// Message(): the text given at construction; when that text is empty, the .NET default message of
// the concrete type (for example "Operation is not valid due to the current state of the object.").
// what() returns Message().c_str(). Instances are immutable after construction and safe to read
// from any thread.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message = {}, std::exception_ptr inner = nullptr);

    const char* what() const noexcept override;
    const std::string& Message() const noexcept { return message_; }
    const std::exception_ptr& InnerException() const noexcept { return inner_; }
    // The .NET full name, for example "System.InvalidOperationException".
    virtual std::string_view TypeFullName() const noexcept;

protected:
    // For subclasses: `message` is used as is (subclasses apply their own default text).
    struct RawMessage {
    };
    Exception(RawMessage, std::string message, std::exception_ptr inner) noexcept;
    static std::string OrDefault(std::string message, std::string_view defaultMessage);

    std::string message_;
    std::exception_ptr inner_;
};

#define VEYRA_DECLARE_SIMPLE_EXCEPTION(Name, Base)                                                                     \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(std::string message = {}, std::exception_ptr inner = nullptr);                                   \
        std::string_view TypeFullName() const noexcept override;                                                       \
                                                                                                                       \
    protected:                                                                                                         \
        Name(RawMessage raw, std::string message, std::exception_ptr inner) noexcept                                   \
            : Base(raw, std::move(message), std::move(inner))                                                          \
        {                                                                                                              \
        }                                                                                                              \
    }

// Argument failures. Message() appends " (Parameter 'name')" when a parameter name is given,
// as .NET does; ParamName() is the bare name.
class ArgumentException : public Exception
{
public:
    explicit ArgumentException(std::string message = {}, std::string paramName = {},
                               std::exception_ptr inner = nullptr);
    ArgumentException(std::string message, std::exception_ptr inner);
    const std::string& ParamName() const noexcept { return paramName_; }
    std::string_view TypeFullName() const noexcept override;

protected:
    ArgumentException(RawMessage raw, std::string message, std::string paramName, std::exception_ptr inner);
    static std::string WithParam(std::string message, std::string_view paramName);

private:
    std::string paramName_;
};

// Default message "Value cannot be null.".
class ArgumentNullException : public ArgumentException
{
public:
    explicit ArgumentNullException(std::string paramName = {}, std::string message = {});
    std::string_view TypeFullName() const noexcept override;
};

// Default message "Specified argument was out of the range of valid values.".
class ArgumentOutOfRangeException : public ArgumentException
{
public:
    explicit ArgumentOutOfRangeException(std::string paramName = {}, std::string message = {});
    std::string_view TypeFullName() const noexcept override;
};

VEYRA_DECLARE_SIMPLE_EXCEPTION(FormatException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(InvalidOperationException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(NotSupportedException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(NotImplementedException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(NullReferenceException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(OverflowException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(InvalidCastException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(TimeoutException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(KeyNotFoundException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(ApplicationException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(IOException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(EndOfStreamException, IOException);
VEYRA_DECLARE_SIMPLE_EXCEPTION(DirectoryNotFoundException, IOException);
VEYRA_DECLARE_SIMPLE_EXCEPTION(UnauthorizedAccessException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(InvalidDataException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(OperationCanceledException, Exception);
VEYRA_DECLARE_SIMPLE_EXCEPTION(TaskCanceledException, OperationCanceledException);

#undef VEYRA_DECLARE_SIMPLE_EXCEPTION

// An operation on a disposed object. Message(): the message (default "Cannot access a disposed
// object.") followed, when an object name is given, by "\nObject name: '<name>'.".
class ObjectDisposedException : public InvalidOperationException
{
public:
    explicit ObjectDisposedException(std::string objectName = {}, std::string message = {});
    const std::string& ObjectName() const noexcept { return objectName_; }
    std::string_view TypeFullName() const noexcept override;

private:
    std::string objectName_;
};

// A file that does not exist. Default message "Unable to find the specified file.", or
// "Could not find file '<fileName>'." when only the file name is given.
class FileNotFoundException : public IOException
{
public:
    explicit FileNotFoundException(std::string message = {}, std::exception_ptr inner = nullptr);
    FileNotFoundException(std::string message, std::string fileName, std::exception_ptr inner = nullptr);
    const std::string& FileName() const noexcept { return fileName_; }
    std::string_view TypeFullName() const noexcept override;

private:
    std::string fileName_;
};

// Several failures at once. InnerException() is the first of InnerExceptions().
// Message(): the message (default "One or more errors occurred.") followed by " (<inner message>)"
// for each inner failure, as .NET writes it.
class AggregateException : public Exception
{
public:
    explicit AggregateException(std::vector<std::exception_ptr> inner);
    AggregateException(std::string message, std::vector<std::exception_ptr> inner);
    const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return inners_; }
    std::string_view TypeFullName() const noexcept override;

private:
    std::vector<std::exception_ptr> inners_;
};

// The message of any failure: Message() of an Exception, what() of another std::exception,
// "" for a null pointer and a fixed text for a thrown value of unknown type. Never throws.
std::string ExceptionMessage(const std::exception_ptr& failure);

// The inner failure: InnerException() of an Exception, else the nested failure of a
// std::nested_exception (std::throw_with_nested); null when there is none. Never throws.
std::exception_ptr InnerOf(const std::exception_ptr& failure);

// The .NET-style full type name: TypeFullName() of an Exception, the demangled C++ type name of
// another std::exception, "" for a null pointer. Never throws.
std::string ExceptionTypeFullName(const std::exception_ptr& failure);

} // namespace Veyra::Common

/*
 * Turns exceptions into text, taking kind and message from a TeskarError and the readable type
 * name and what() from others.
 */
#include "app/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace {

QString demangled(const std::type_info& t)
{
    int status = 0;
    // __cxa_demangle allocates the name with malloc, so the pointer releases it with free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return QString::fromLatin1(name.get());
    return QString::fromLatin1(t.name());
}

} // namespace

QString exception_message(const std::exception& e)
{
    if (auto* te = dynamic_cast<const TeskarError*>(&e))
        return te->message();
    return QString::fromUtf8(e.what());
}

QString describe_exception(const std::exception& e)
{
    QString kind;
    if (auto* te = dynamic_cast<const TeskarError*>(&e))
        kind = te->kind();
    else
        kind = demangled(typeid(e));
    return kind + QStringLiteral(": ") + exception_message(e);
}

QString describe_current_exception()
{
    try {
        // Rethrows the exception being handled to learn its type; outside a catch block this would
        // end the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return describe_exception(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

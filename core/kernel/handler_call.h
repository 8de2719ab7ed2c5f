// How a message handler is called: the arguments drawn from a message are machine words, and a
// handler declares its own parameter types (an 8-bit flag, a 16-bit count, an object pointer).
// A handler is therefore entered together with an invoker made for its exact type, which turns
// each word into the declared type and the answer back into a word; the handler itself is only
// ever called through its own type.
#pragma once

#include "core/kernel/parameter_record.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class CObject;

class THandlerCall {
public:
    // Words: the receiver first, then one per parameter; the dispatch gives at least as many as
    // the handler declares (missing ones are 0).
    using TInvoker = uintptr_t (*)(void (*handler)(), const uintptr_t* words);

    THandlerCall() = default;

    // A handler takes its receiver (a CObject or a class derived from it) first, then
    // integers, bools, enums, pointers or references, and answers a status as an integer,
    // an enum or a pointer-wide word.
    template <class R, class C, class... A>
    static THandlerCall Of(R (*handler)(C*, A...)) {
        static_assert(sizeof...(A) <= kMaxCallArguments, "a handler takes at most 12 arguments");
        static_assert((IsWordType<A>() && ...),
                      "a handler parameter is an integer, bool, enum, pointer or reference");
        static_assert(IsWordType<R>() && !std::is_reference_v<R>,
                      "a handler answers an integer, bool, enum or pointer");
        THandlerCall call;
        call.handler = reinterpret_cast<void (*)()>(handler);
        call.invoker = &Invoke<R, C, A...>;
        return call;
    }

    explicit operator bool() const { return handler != nullptr; }
    uintptr_t operator()(const uintptr_t* words) const { return invoker(handler, words); }

private:
    template <class T>
    static constexpr bool IsWordType() {
        return std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
               std::is_lvalue_reference_v<T>;
    }

    template <class T>
    static T FromWord(uintptr_t word) {
        if constexpr (std::is_lvalue_reference_v<T>)
            return *reinterpret_cast<std::remove_reference_t<T>*>(word);
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(word);
        else if constexpr (std::is_enum_v<T>)
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(word));
        else
            return static_cast<T>(word);
    }

    template <class T>
    static uintptr_t ToWord(T answer) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(answer);
        else if constexpr (std::is_enum_v<T>)
            return static_cast<uintptr_t>(static_cast<std::underlying_type_t<T>>(answer));
        else
            return static_cast<uintptr_t>(answer);
    }

    // The receiver arrives as the CObject it is; a derived class is reached by a proper cast.
    template <class C>
    static C* Receiver(uintptr_t word) {
        if constexpr (std::is_base_of_v<CObject, std::remove_cv_t<C>>)
            return static_cast<C*>(reinterpret_cast<CObject*>(word));
        else
            return reinterpret_cast<C*>(word);
    }

    template <class R, class C, class... A, std::size_t... I>
    static uintptr_t InvokeWith(void (*handler)(), const uintptr_t* words,
                                std::index_sequence<I...>) {
        const auto typed = reinterpret_cast<R (*)(C*, A...)>(handler);
        return ToWord<R>(typed(Receiver<C>(words[0]), FromWord<A>(words[I + 1])...));
    }

    template <class R, class C, class... A>
    static uintptr_t Invoke(void (*handler)(), const uintptr_t* words) {
        return InvokeWith<R, C, A...>(handler, words, std::index_sequence_for<A...>{});
    }

    void (*handler)() = nullptr;
    TInvoker invoker = nullptr;
};

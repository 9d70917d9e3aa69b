// The host boundary of a format whose host calls plain functions through
// tables of function pointers, each taking a handle to the instance (CLAP's
// plug-in pointer, LV2's handle): a slot holds HostCall<objectOf, method>,
// which finds the object the handle stands for with objectOf (Object*
// objectOf(Handle), null for none) and calls the method on it; without an
// object it gives the result type's zero (false, 0, nullptr). The calls the
// other way, into the host's tables, go through callIfSet.
#pragma once

#include <cstddef>
#include <cstring>

template <auto objectOf, typename Method, Method method> struct HostCallOf;
template <typename Handle, typename Object, Object* (*objectOf)(Handle), typename Result, typename... Args,
          Result (Object::*method)(Args...)>
struct HostCallOf<objectOf, Result (Object::*)(Args...), method>
{
    static Result call(Handle handle, Args... args)
    {
        Object* object = objectOf(handle);
        return object != nullptr ? (object->*method)(args...) : Result();
    }
};
template <typename Handle, typename Object, Object* (*objectOf)(Handle), typename Result, typename... Args,
          Result (Object::*method)(Args...) const>
struct HostCallOf<objectOf, Result (Object::*)(Args...) const, method>
{
    static Result call(Handle handle, Args... args)
    {
        const Object* object = objectOf(handle);
        return object != nullptr ? (object->*method)(args...) : Result();
    }
};

template <auto objectOf, auto method>
constexpr auto HostCall = &HostCallOf<objectOf, decltype(method), method>::call;

// A table a host asks for by its ID (an extension, a factory): the one of
// that ID among tables, or null (also for a null ID).
struct NamedTable
{
    const char* id;
    const void* table;
};
template <size_t N> const void* tableNamed(const char* id, const NamedTable (&tables)[N])
{
    for (const NamedTable& t : tables)
        if (id != nullptr && std::strcmp(id, t.id) == 0)
            return t.table;
    return nullptr;
}

// A call into a table of functions a host or its object lends (a CLAP host's
// extension, an indexer, a receiver): function(self, args...) of table, or,
// where the table or the function is missing, nothing and the result type's
// zero.
template <typename Self, typename T, typename Result, typename... Params, typename... Args>
Result callIfSet(const Self* self, const T* table, Result (*T::*function)(const Self*, Params...),
                 Args... args)
{
    return table != nullptr && table->*function != nullptr ? (table->*function)(self, args...) : Result();
}

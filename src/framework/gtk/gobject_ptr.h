#pragma once

#include <glib-object.h>

#include <memory>

namespace qb::framework::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference (sinking a floating one), e.g. for an object that a
// signal lends us and that we keep beyond the call.
template <class T>
GObjectPtr<T> retain(T* object)
{
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

// Adopts the reference a constructor returned ("transfer full").
template <class T>
GObjectPtr<T> adopt(T* object)
{
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

} // namespace qb::framework::gtk

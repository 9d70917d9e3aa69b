// The patch messages about the cabinet file that the plug-in and its UI
// exchange on the atom ports: a patch:Set with the file's path (the UI's
// choice, the plug-in's answer), a patch:Get asking for it, and a patch:Set
// of the reason a file was refused (the plug-in's, before its answer).
#pragma once

#include <cstdint>
#include <cstring>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2Uris.h"

struct Lv2CabinetPatch
{
    // The atom types' URIDs, and the writer of messages into the buffer set on it.
    LV2_Atom_Forge forge = {};
    LV2_URID eventTransfer = 0, patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0,
             cabinetFile = 0, cabinetRefusal = 0;

    Lv2CabinetPatch() = default;
    explicit Lv2CabinetPatch(const LV2_URID_Map& map)
    {
        lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(&map));
        auto id = [&map](const char* uri) { return map.map(map.handle, uri); };
        eventTransfer = id(LV2_ATOM__eventTransfer);
        patchSet = id(LV2_PATCH__Set);
        patchGet = id(LV2_PATCH__Get);
        patchProperty = id(LV2_PATCH__property);
        patchValue = id(LV2_PATCH__value);
        cabinetFile = id(ZRV4_LV2_CABINET_FILE_URI);
        cabinetRefusal = id(ZRV4_LV2_CABINET_REFUSAL_URI);
    }

    // A patch:Set of path or, for a null path, a patch:Get.
    void writePath(const char* path)
    {
        write(path != nullptr ? patchSet : patchGet, cabinetFile, forge.Path, path);
    }
    void writeRefusal(const char* reason) { write(patchSet, cabinetRefusal, forge.String, reason); }

    // Whether atom is a patch object of type `type` about property (one
    // naming none counts where anyProperty, as a patch:Get of everything);
    // value is set to its patch:value, or null.
    bool read(const LV2_Atom* atom, LV2_URID type, LV2_URID property, bool anyProperty,
              const LV2_Atom** value) const
    {
        *value = nullptr;
        if (!lv2_atom_forge_is_object_type(&forge, atom->type))
            return false;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(atom);
        const LV2_Atom* named = nullptr;
        lv2_atom_object_get(obj, patchProperty, &named, patchValue, value, 0);
        if (obj->body.otype != type)
            return false;
        if (named == nullptr)
            return anyProperty;
        return named->type == forge.URID && reinterpret_cast<const LV2_Atom_URID*>(named)->body == property;
    }

    // The text of a value of type `type` with its NUL, within room bytes; null otherwise.
    const char* text(const LV2_Atom* value, LV2_URID type, uint32_t room) const
    {
        if (value == nullptr || value->type != type || value->size < 1 || value->size > room)
            return nullptr;
        const char* body = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        return body[value->size - 1] == '\0' ? body : nullptr;
    }

  private:
    void write(LV2_URID type, LV2_URID property, LV2_URID valueType, const char* value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, type);
        lv2_atom_forge_key(&forge, patchProperty);
        lv2_atom_forge_urid(&forge, property);
        if (value != nullptr)
        {
            lv2_atom_forge_key(&forge, patchValue);
            lv2_atom_forge_typed_string(&forge, valueType, value, static_cast<uint32_t>(std::strlen(value)));
        }
        lv2_atom_forge_pop(&forge, &frame);
    }
};

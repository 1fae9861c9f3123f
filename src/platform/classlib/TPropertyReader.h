// Applying stored property values to objects, and writing them back.
//
// A stored property is a (name, value) pair of the component stream. The name
// may be dotted ("AudioFormat.BufferSize", "InputPin.SourcePin"): each part but
// the last names a class-typed published property whose owned sub-object takes
// the rest. A name that the object does not publish is looked up among its
// filer properties (DefineProperties), first as the whole remaining path, so
// a sub-object's own reader (a pin's "SourcePin") and a dotted filer property
// both work. A collection property reads its items in place; the stream layout
// of a collection is
//
//   vaCollection
//     ( [index as an integer]  vaList  (name value)*  vaNull )*
//   vaNull
//
// where every name is a short string and every value a typed value. Reading
// runs on the thread that loads (the main thread) and takes no lock of its own:
// the setters take whatever their component needs.
#pragma once

#include <string>

#include "TFiler.h"
#include "TObject.h"

class TCollection;

// Reads the next value of Reader into the property DottedName of Obj through
// the property's setter or filer reader. Raises EReadError
// "Property X does not exist" for a name the object neither publishes nor
// defines, and the reader's errors for a value of the wrong type.
void ReadPropertyValue(TPersistent& Obj, const std::string& DottedName, TReader& Reader);

// Reads a whole collection value (starting at vaCollection) into Collection.
// A non-empty stored collection replaces the items; an empty one changes nothing.
void ReadCollection(TCollection& Collection, TReader& Reader);

// Writes Obj's published properties in published order as (name, value)
// pairs: writable ones whose Stored test passes, sub-objects' properties under
// dotted names, collections with their items; then the filer properties that
// Obj's DefineProperties declares with data. The pairs are not framed by a
// list: the caller writes the frame (an item's list, an object's end marker).
void WritePublishedProperties(TPersistent& Obj, TWriter& Writer);

// Writes Collection as a collection value (vaCollection ... vaNull).
void WriteCollection(TCollection& Collection, TWriter& Writer);

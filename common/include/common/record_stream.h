// The record codec of "att" streams: from offset 0, one entry per element in
// element order, each a little-endian 16-bit VARTYPE followed by its value:
// nothing for VT_NULL, a 32-bit byte length and the text bytes for VT_BSTR,
// VarTypeSize bytes of the VARIANT's value field for the sized scalars. The
// element count is not stored; the stream ends after the last element.
#ifndef VX_COMMON_RECORD_STREAM_H
#define VX_COMMON_RECORD_STREAM_H

#include <platform/oleauto.h>
#include <platform/storage.h>

// *out becomes a new one-dimensional VARIANT array (lower bound 0) of the
// stream's elements; 0. A stream that ends inside a VARTYPE ends the record
// there. 1, with *out NULL, for a VARTYPE that cannot be stored, a value or
// text cut short (a text length is checked against the bytes left) or a
// failed read.
DWORD ReadRecordStream(IStream *stream, SAFEARRAY **out);

// Writes the record from offset 0 and cuts the stream to what was written;
// elements of a VARTYPE that cannot be stored are left out. 1 for anything
// but a one-dimensional VARIANT array with elements, or when a write fails.
DWORD WriteRecordStream(IStream *stream, SAFEARRAY *record);

#endif

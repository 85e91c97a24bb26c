// The record templates: for each record kind 0..7 a record whose elements
// carry the kind's VARTYPEs with zero or empty values, from which every
// record starts. Built together on the first request; kind 8 has none.
#ifndef VX_RECORDS_RECORD_TEMPLATES_H
#define VX_RECORDS_RECORD_TEMPLATES_H

#include <platform/oleauto.h>

// *out (overwritten, not freed) becomes a copy of the kind's template: 0.
// STG_E_INVALIDFLAG for a kind outside 0..8; for kind 8, *out becomes NULL
// and the result is 0. E_POINTER for a NULL out; a failed build or copy
// gives its HRESULT with *out NULL.
HRESULT GetRecordTemplate(int kind, SAFEARRAY **out);

// Drops the templates; the library calls it when it starts.
void ClearRecordTemplates();

#endif

#pragma once

// The page path of the transmit machine: APF access, the top of a page with its header line,
// text and APF covers, the page-data pump and the end of a page.

#include "fax/engine/awfax.h"

// APF access. Each answers 0, a negated I/O result, ecFaxBadFormat or ecDiskRead.
int OpenFaxFile(TC12Telvane& T, std::string_view name);
void CloseFaxFile(TC12Telvane& T);
// Whether every page of the open file holds line records (the file's position moves).
bool AllPagesHaveLineRecords(TC12Telvane& T);
// Positions the open file at `page`, reads its header into PageHeader, sets LengthWords and
// moves ResChar to PrevResChar, taking the new page's resolution.
int ReadPageForSending(TC12Telvane& T, int page);
// A cover-only fax: the resolution of an APF cover's first page, else normal.
int ResolutionOfCover(TC12Telvane& T);
// Positions the session at the page sent last again (after the remote rejected it).
int RewindToSentPage(TC12Telvane& T);
// The status's page stays at the page the line is busy with, `bytes` of `length` handed to the
// port (see TLinePage).
void HoldLinePage(TC12Telvane& T, std::int32_t bytes, std::int32_t length);
// Creates (or replaces) the header converter of the kind EnhTextEnabled asks for.
int PrepareHeaderConverter(TC12Telvane& T);

namespace step {
void tfSendPageHeader(TC12Telvane& T, const TFaxEvent& E);
void tfOpenCover(TC12Telvane& T, const TFaxEvent& E);
void tfSendCover(TC12Telvane& T, const TFaxEvent& E);
void tfPrepPage(TC12Telvane& T, const TFaxEvent& E);
void tfSendPage(TC12Telvane& T, const TFaxEvent& E);
void tfDrainPage(TC12Telvane& T, const TFaxEvent& E);
} // namespace step

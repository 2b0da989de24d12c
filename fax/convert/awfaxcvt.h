#pragma once

// APF fax files, the converter core, bitmap input and the APF writer (the records and the line
// coder lie below, in fax/apf/). Plain records and free functions that return 0 or a negative
// code; nothing here throws.

#include "fax/apf/awfaxcvt_apf.h"
#include "fax/apf/awfaxcvt_coder.h"

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// APF header readers.

// True only when the file can be opened and begins with the signature.
bool awIsAnAPFFile(const char* fileName);
// The unpacking context is the caller's; the readers need nothing from it.
int upGetFaxHeader(void* unpack, const char* fileName, TFaxHeaderRec& header);
// Walks the page chain to page `page` (from 1); page 0 reads only the file header.
int upGetPageHeader(void* unpack, const char* fileName, unsigned page, TPageHeaderRec& header);

// ---------------------------------------------------------------------------------------------
// Converter core.

// Set-up
int acInitFaxConverter(TAbsFaxCvt*& cvt, void* data, TGetLineCallback getLine, TOpenFileCallback openFile,
                       TCloseFileCallback closeFile, const char* defaultExt);
void acDoneFaxConverter(TAbsFaxCvt*& cvt);
void acSetOtherData(TAbsFaxCvt* cvt, void* owner);
void acOptionsOn(TAbsFaxCvt* cvt, std::uint16_t options);
void acOptionsOff(TAbsFaxCvt* cvt, std::uint16_t options);
bool acOptionsAreOn(const TAbsFaxCvt* cvt, std::uint16_t options);
void acSetMargins(TAbsFaxCvt* cvt, unsigned left, unsigned top);
void acSetStationID(TAbsFaxCvt* cvt, const std::string& id);
void acSetStatusCallback(TAbsFaxCvt* cvt, TCvtStatusCallback callback);
void acSetStatusWnd(TAbsFaxCvt* cvt, TFaxCvtStatusWindow* window);

// Conversion
int acGetRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
int acOpenFile(TAbsFaxCvt* cvt, const char* fileName);
void acCloseFile(TAbsFaxCvt* cvt);
int acConvert(TAbsFaxCvt* cvt, const char* inFileName, TPutLineCallback outCallback);

// APF writer
int acCreateOutputFile(TAbsFaxCvt* cvt);
int acOutToFileCallback(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool endOfPage, bool morePages);
int acAddData(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool countIt);
int acAddLine(TAbsFaxCvt* cvt, const std::uint8_t* data, int len);
int acCloseOutputFile(TAbsFaxCvt* cvt);
int acConvertToFile(TAbsFaxCvt* cvt, const char* inFileName, const char* outFileName);
// The output name acConvertToFile uses (".APF" added, or derived from the input name).
std::string acOutputFileName(const std::string& inFileName, const std::string& outFileName);

// ---------------------------------------------------------------------------------------------
// Bitmap input: a BMP file, or a bitmap the caller holds (SourceBitmap).

int bcInitBmpConverter(TAbsFaxCvt*& cvt);
int bcInitBitmapConverter(TAbsFaxCvt*& cvt);
void bcDoneBmpConverter(TAbsFaxCvt*& cvt);
void bcDoneBitmapConverter(TAbsFaxCvt*& cvt);
// A one-bit bitmap to read directly, or nullptr to read a copy of SourceBitmap.
int bcSetInputBitmap(TAbsFaxCvt* cvt, const BitmapImage* bitmap);
int bcOpenFile(TAbsFaxCvt* cvt, const char* fileName);
int bcOpenBitmap(TAbsFaxCvt* cvt, const char* fileName);
void bcCloseBitmap(TAbsFaxCvt* cvt);
void bcCloseFile(TAbsFaxCvt* cvt);
// The threshold a colour pixel's R + G + B must stay below to be black (0..310).
int bcDitherThreshold(int column, int row);
int bcGetBitmapRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);

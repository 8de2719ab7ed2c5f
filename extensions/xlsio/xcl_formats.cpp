#include "extensions/xlsio/xcl_formats.h"

#include "extensions/xlsio/xcl_translator.h"

TClass CXFServer::sClass(kCXFServerClassTag, kCFixedListClassTag, 0, &CXFServer::RegisterClass);
TClass CXCLFontServer::sClass(kCXCLFontServerClassTag, kCFixedListClassTag, 0,
                              &CXCLFontServer::RegisterClass);

// The records are taken and passed over: the loop positions the stream after each one itself.
void CXFServer::ReadXF(const TBIFFRecord&) {}
void CXFServer::ReadStyle(const TBIFFRecord&) {}
void CXCLFontServer::ReadFont(const TBIFFRecord&) {}
void ReadXclFormat(const TBIFFRecord&) {}
void ReadXclPalette(const TBIFFRecord&) {}

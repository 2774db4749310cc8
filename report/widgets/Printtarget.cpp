#include "report/widgets/Printtarget.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace Report {

bool PrintTargetAvailable() {
    if (!QPrinterInfo::availablePrinters().isEmpty()) return true;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    return pdf.isValid();
}

}  // namespace Report

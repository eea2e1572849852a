"""The text of a DOCX with python-docx: every paragraph of the body, table
cells included, in document order, one a line. Used by bench/run_all.sh
beside bench_text_extraction_process.

usage: python_docx_text.py FILE            prints the text (timed as a whole process)
       python_docx_text.py FILE --time N   prints the median seconds of N
                                           opens and extractions in this process
"""
import statistics
import sys
import time

import docx
from docx.oxml.ns import qn
from docx.text.paragraph import Paragraph


def docx_text(path):
    document = docx.Document(path)
    body = document.element.body
    return "\n".join(Paragraph(p, document).text for p in body.iter(qn("w:p")))


def main():
    path = sys.argv[1]
    if len(sys.argv) == 4 and sys.argv[2] == "--time":
        times = []
        for _ in range(max(1, int(sys.argv[3]))):
            start = time.perf_counter()
            docx_text(path)
            times.append(time.perf_counter() - start)
        print("extract_s: %.4f" % statistics.median(times))
        return
    sys.stdout.write(docx_text(path))


if __name__ == "__main__":
    main()

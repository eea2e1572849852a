"""Builds, with python-docx, a document of the same content as the offer
export: every section's heading and paragraphs of a payload JSON, on the
offer template. Used by bench/run_all.sh beside bench_export_process.

usage: python_docx_same_content.py TEMPLATE PAYLOAD_JSON OUT_DOCX
           builds the document once (timed as a whole process)
       python_docx_same_content.py TEMPLATE PAYLOAD_JSON OUT_DOCX --time N
           prints the median seconds of N builds in this process
"""
import json
import statistics
import sys
import time

import docx
from docx.shared import Pt


def build(template, payload, out):
    document = docx.Document(template)
    anchor = None
    for p in document.paragraphs:
        if "[[HINTA_YHTEENSA]]" in p.text:
            anchor = p
            break
    for section in payload.get("sections", []):
        heading = anchor.insert_paragraph_before(section.get("title", ""), style="Normal")
        run = heading.runs[0]
        run.font.name = "Mark Offc Extra Light"
        run.font.size = Pt(30)
        for text in section.get("paragraphs", []):
            p = anchor.insert_paragraph_before(text, style="Normal")
            p.paragraph_format.space_after = Pt(4)
            p.runs[0].font.name = "Mark Offc Pro"
            p.runs[0].font.size = Pt(10)
    document.save(out)


def main():
    template, payload_path, out = sys.argv[1:4]
    with open(payload_path, encoding="utf-8") as f:
        payload = json.load(f)
    if len(sys.argv) == 6 and sys.argv[4] == "--time":
        times = []
        for _ in range(max(1, int(sys.argv[5]))):
            start = time.perf_counter()
            build(template, payload, out)
            times.append(time.perf_counter() - start)
        print("export_s: %.4f" % statistics.median(times))
        return
    build(template, payload, out)


if __name__ == "__main__":
    main()

# Parses every *.xml file of the directory given with expat (no namespace
# processing) and prints the name and error of each that is not well-formed.
# Exit status 1 when any failed.
import pathlib
import sys
import xml.parsers.expat

failed = 0
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.xml")):
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(path.read_bytes(), True)
    except xml.parsers.expat.ExpatError as e:
        failed += 1
        print(f"{path.name}: {e}")
sys.exit(1 if failed else 0)

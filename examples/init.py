"""Example start-up script: runs once the interpreter is up, before the loader."""
import sys

print("init: Python %s, resources in %s" % (sys.version.split()[0], getattr(sys, "_resources", "?")))

"""The tour of tools/gallery, a module for each family of windows; tour.py runs their steps in order."""

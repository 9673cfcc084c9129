"""Example loader: runs after init; a real application loads its modules here."""

print("loader: ready")

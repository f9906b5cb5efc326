Ã„pfel.jpg
Café • €.jpg
Ã(.jpg

IMG_0001.JPG.jpg
..\..\..\.JPG
C:\Bildera\j
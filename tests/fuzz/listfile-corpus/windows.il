IMG_0001.JPG
..\IMG_0002.jpg
..\..\..\IMG_0003.JPG
C:\Bilder\IMG_0004.JPG	# Bemerkung
  Tag2\B.JPG  
# Kommentar
c:\Bilder\IMG_0004.JPG
IMG.JPEG
A.JPG
.JPG
\\server\share\x.jpg

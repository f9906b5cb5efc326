a.jpg
day2/b.JPG
../c.jpg
/home/anna/Bilder/d.jpg
../../../../e.jpg
./f.jpg

	#nur Kommentar

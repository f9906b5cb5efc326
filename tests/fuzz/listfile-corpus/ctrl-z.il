a.jpg
 b.jpg

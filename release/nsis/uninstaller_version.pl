#!/usr/bin/perl
# Gives the uninstaller its own description in its version information. NSIS makes the uninstaller
# from the installer's own program, resources included, and runs this (!uninstfinalize) on that
# file before it packs it: the one UTF-16 text "KovAPI installer" becomes "KovAPI uninstall", of the
# same length, so that nothing else in the file moves; then the file's own integrity check is made
# again. NSIS's check is a CRC-32 of the file from byte 512 on, stored in the last four bytes.
#   uninstaller_version.pl UNINSTALLER
use strict;
use warnings;
use Compress::Zlib qw(crc32);

my ($file) = @ARGV;
my ($from, $to) = ('KovAPI installer', 'KovAPI uninstall');
length($from) == length($to) or die "the two descriptions differ in length\n";
my $wide = sub { join '', map { $_ . "\0" } split //, $_[0] };

open(my $in, '<:raw', $file) or die "cannot read $file: $!\n";
my $bytes = do { local $/; <$in> };
close $in;
length($bytes) > 516 or die "$file is too short for an uninstaller\n";
my $crc = sub { crc32(substr($_[0], 512, length($_[0]) - 516)) };
unpack('V', substr($bytes, -4)) == $crc->($bytes) or die "$file does not end in the CRC that NSIS checks\n";

my $count = () = $bytes =~ /\Q${\ $wide->($from)}\E/g;
$count == 1 or die "$file holds the installer's description $count times, expected once\n";
$bytes =~ s/\Q${\ $wide->($from)}\E/${\ $wide->($to)}/;
substr($bytes, -4) = pack('V', $crc->($bytes));

open(my $out, '>:raw', $file) or die "cannot write $file: $!\n";
print $out $bytes;
close $out or die "cannot write $file: $!\n";

! A plain Fortran program of the same dialogue and algorithm, as a user
! would write and compile it; used only as a speed peer.
program peer
  implicit none
  integer, parameter :: maxpts = 260000, maxyrs = 150, maxnbr = 9
  real, allocatable :: coord(:,:), mdata(:,:)
  character(len=100), allocatable :: header(:)
  character(len=50) :: fname, outname
  character(len=30) :: fmt
  real :: avg(12*maxyrs), buf(12), x, y
  integer :: nbr(40), npts, iyr1, iyr2, nmon, nyrs, iopt, ig, k, j, iyear, nn, ios
  allocate(coord(maxpts,2), mdata(12*maxyrs, maxpts), header(maxpts))
  coord = 0.0; mdata = 0.0
10 write(*,'(/1x,a,t50,a,$)') 'Enter the gridded data coordinate file name', '==> '
  read(*,'(a)') fname
  open(10, file=fname, status='old', err=10)
  npts = 0
  do
    read(10, *, end=20) x, y
    npts = npts + 1
    coord(npts,1) = x; coord(npts,2) = y
  end do
20 write(*,'(1x,a,i5)') 'Number of grid points to process: ', npts
  close(10)
30 write(*,'(/1x,a,t50,a,$)') 'Enter the gridded monthly data file name', '==> '
  read(*,'(a)') fname
  open(10, file=fname, status='old', err=30)
40 write(*,'(1x,a,t50,a,$)') '     Enter monthly data first year', '==> '
  read(*,*,err=40) iyr1
50 write(*,'(1x,a,t50,a,$)') '     Enter monthly data last year', '==> '
  read(*,*,err=50) iyr2
  nmon = (iyr2-iyr1)*12 + 12
  nyrs = iyr2 - iyr1 + 1
  write(*,'(1x,a,t50,a,$)') 'Enter the monthly data format, e.g. (i5,12f7.2)', '==> '
  read(*,'(a)') fmt
  do ig = 1, npts
    read(10,'(a)') header(ig)
    do k = 1, nyrs
      read(10, fmt) iyear, buf
      mdata((k-1)*12+1:k*12, ig) = buf
    end do
  end do
  close(10)
  write(*,'(/1x,a,t50,a,$)') 'Enter Queens Case monthly output file', '==> '
  read(*,'(a)') outname
  open(10, file=outname, status='unknown')
60 write(*,'(/1x,a/1x,a/1x,a/1x,a,t50,a,$)') 'Entered Queens Case weighted mean option', &
     'Unweighted (Arithmetic) mean              (0)', 'Weighted by r with center grid point      (1)', &
     'Weighted by r*r with center grid point    (2)', '==> '
  read(*,*,err=60) iopt
  do ig = 1, npts
    call queenscase(coord, npts, ig, nn, nbr, maxpts, maxnbr)
    call queensdata(mdata, avg, ig, nmon, nn, nbr, iopt, maxyrs, maxpts, maxnbr)
    if (iopt == 0) header(ig)(69:89) = 'Queens Case noWgt Avg'
    if (iopt == 1) header(ig)(69:89) = 'Queens Case r Wgt Avg'
    if (iopt == 2) header(ig)(67:89) = 'Queens Case r*r Wgt Avg'
    write(10,'(a)') header(ig)
    do k = 1, nyrs
      write(10, fmt) iyr1 + k - 1, avg((k-1)*12+1:k*12)
    end do
  end do
  close(10)
  write(*,'(/)')
  write(*,*) '*** stop Lorvantessim ***'
  read(*,'(a)', iostat=ios) fname
contains
  subroutine queenscase(coord, npts, ig, nn, nbr, maxpts, maxnbr)
    integer :: npts, ig, nn, maxpts, maxnbr, nbr(*), j
    real :: coord(maxpts,2), x0, y0, xp, xm, yp, ym, x, y
    x0 = coord(ig,1); y0 = coord(ig,2)
    nn = 0; nbr(1:maxnbr) = 0
    xp = x0 + 0.5; xm = x0 - 0.5; yp = y0 + 0.5; ym = y0 - 0.5
    do j = 1, npts
      if (j == ig) then
        nn = nn + 1; nbr(nn) = j; cycle
      end if
      x = coord(j,1); y = coord(j,2)
      if (x == x0 .and. y == ym) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == x0 .and. y == yp) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == xp .and. y == y0) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == xm .and. y == y0) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == xp .and. y == ym) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == xp .and. y == yp) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == xm .and. y == ym) then; nn = nn + 1; nbr(nn) = j; end if
      if (x == xm .and. y == yp) then; nn = nn + 1; nbr(nn) = j; end if
    end do
  end subroutine
  subroutine queensdata(mdata, avg, ig, nmon, nn, nbr, iopt, maxyrs, maxpts, maxnbr)
    integer :: ig, nmon, nn, nbr(*), iopt, maxyrs, maxpts, maxnbr, k, i, nskip
    real :: mdata(12*maxyrs, maxpts), avg(*), wsum, r, a, b, acc
    real, save :: wgt(9) = 0.0
    if (ig == 1) then
      if (iopt == 0) write(*,'(/1x,a,i1,a)') 'Weighting option: ', iopt, '  equal weighting - arithmetic mean'
      if (iopt == 1) write(*,'(/1x,a,i1,a)') 'Weighting option: ', iopt, '  by simple correlation with center'
      if (iopt == 2) write(*,'(/1x,a,i1,a)') 'Weighting option: ', iopt, '  by correlation squared with center'
      write(*,'(1x,a)') ' Grid  Npts  Weights (raw and normalized to sum to one)'
    end if
    if (iopt == 0) then
      wgt(1:nn) = 1.0; wsum = real(nn)
    else
      nskip = 0
      do i = 1, 48
        if (mdata(i,1) == -10.0) nskip = nskip + 1
      end do
      wsum = 0.0
      do k = 1, nn
        if (nbr(k) == ig) then
          wgt(k) = 1.0
        else
          call pearsn(mdata(nskip+1,nbr(k)), mdata(nskip+1,ig), nmon-nskip, r, a, b)
          if (iopt == 1) wgt(k) = r
          if (iopt == 2) wgt(k) = r*r
        end if
        wsum = wgt(k) + wsum
      end do
    end if
    write(*,'(/1x,2i5,9f8.3)') ig, nn, wgt(1:nn)
    do k = 1, nn
      wgt(k) = wgt(k)/wsum
    end do
    write(*,'(1x,2i5,9f8.3)') ig, nn, wgt(1:nn)
    do i = 1, nmon
      acc = 0.0
      do k = 1, nn
        acc = wgt(k)*mdata(i,nbr(k)) + acc
      end do
      avg(i) = acc
    end do
  end subroutine
  subroutine pearsn(x, y, n, r, a, b)
    integer :: n, i
    real :: x(n), y(n), r, a, b, sx, sy, en, xbar, ybar, sxx, syy, sxy, dx, dy
    sx = 0.0; sy = 0.0
    do i = 1, n
      sx = x(i) + sx; sy = y(i) + sy
    end do
    en = real(n); xbar = sx/en; ybar = sy/en
    sxx = 0.0; syy = 0.0; sxy = 0.0
    do i = 1, n
      dy = y(i) - ybar; dx = x(i) - xbar
      syy = dy*dy + syy; sxy = dy*dx + sxy; sxx = dx*dx + sxx
    end do
    r = sxy/sqrt(sxx*syy)
    b = (sqrt(syy/(en-1.0))/sqrt(sxx/(en-1.0)))*r
    a = ybar - b*xbar
  end subroutine
end program
